// Key/value settings files kept as small XML documents, saved to disk on every change.
#pragma once

#include "foundation/unitECXMLParser.h"

#include <string>

class TStringList;

//! What a settings file object does with a file that does not exist yet.
enum class TXMLFileCreate {
    OnWrite,  // the file is written by the first write, delete or remove; reading alone never creates it
    TryAtOpen // the file is written at once; a file that cannot be written raises EFCreateError from the open
};

//! A settings file: one element per key under the root, or one element per section holding one per key.
//! Every write rewrites the whole file at once (a later save of another object on the same file wins).
class TXMLFile {
public:
    //! Opens FileName, loading it when it exists; a missing file gets a root named "Root". Mode as for
    //! FilesAndFolderUtils::SaveFileAtomic: 0 keeps the file's mode, any other is the mode every save gives.
    explicit TXMLFile(const std::string& FileName, TXMLFileCreate Create = TXMLFileCreate::OnWrite,
                      unsigned Mode = 0);
    virtual ~TXMLFile();
    TXMLFile(const TXMLFile&) = delete;
    TXMLFile& operator=(const TXMLFile&) = delete;

    //! The full name of the file.
    const std::string& FileName() const { return FFileName; }
    //! The document.
    TECXMLParser& Parser() { return FParser; }
    //! The root element.
    TXMLItem& Root() { return FParser.GetRootItem(); }

    //! The first child of Element named Name (ignoring case); null when none.
    static TXMLItem* FindSubItem(const TXMLItem& Element, const std::string& Name);
    //! A top-level element named Key exists (ignoring case).
    bool KeyExists(const std::string& Key) const;
    //! The key's text, or its CDATA when the text is empty; Default when the key does not exist.
    std::string ReadString(const std::string& Key, const std::string& Default) const;
    //! The key's text, or its CDATA when the text is empty; empty when the key does not exist.
    std::string GetValue(const std::string& Key) const;
    //! Sets the key (appending it when new) as CDATA or as text, and saves; always true.
    bool SetValue(const std::string& Key, const std::string& Value, bool AsCData);
    //! Sets the key's value and saves; a value that text would not keep as it is goes into CDATA.
    void WriteString(const std::string& Key, const std::string& Value);
    //! Sets the key's value as CDATA and saves.
    void WriteCData(const std::string& Key, const std::string& Value);
    //! The text (or CDATA when the text is empty) of Key in Section; Default when either does not exist.
    std::string ReadSectionString(const std::string& Section, const std::string& Key,
                                  const std::string& Default) const;
    //! Sets Key in Section (appending either when new) as CDATA or as text, and saves; always true.
    bool SetSectionValue(const std::string& Section, const std::string& Key, bool AsCData,
                         const std::string& Value);
    //! Sets Key in Section as text and saves; a value that text would not keep as it is goes into CDATA.
    void WriteSectionString(const std::string& Section, const std::string& Key, const std::string& Value);
    //! Appends the names of all top-level elements, in file order, to List.
    void GetKeys(TStringList& List) const;
    //! Deletes the first top-level element named exactly Key and saves; false when there is none.
    bool DeleteKey(const std::string& Key);
    //! Deletes the first top-level element named Key (ignoring case) and saves; nothing when there is none.
    void RemoveKey(const std::string& Key);

protected:
    //! Names the root element and saves the file.
    virtual void CreateNewFile(const std::string& RootName);
    //! Writes the document to the file; EFCreateError "XML File write error in " ... when that fails.
    void Save();

private:
    std::string FFileName; // the full file name, fixed at creation
    unsigned FMode = 0;    // the mode every save gives the file; 0 keeps it
    TECXMLParser FParser;  // the document
};

//! The settings files of the program (user, performance and batch options): created when first opened.
class TValidatorOptions : public TXMLFile {
public:
    //! Opens FileName, writing a new file at once when it does not exist; EFCreateError when that fails.
    explicit TValidatorOptions(const std::string& FileName, unsigned Mode = 0)
        : TXMLFile(FileName, TXMLFileCreate::TryAtOpen, Mode) {}
};
