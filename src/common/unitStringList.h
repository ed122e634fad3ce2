// A list of text lines, each with an optional attached object (owned or borrowed), with comma text and file
// I/O.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

//! Text lines with one optional object per line; lines are bytes, IndexOf ignores ASCII case unless told
//! otherwise.
class TStringList {
public:
    TStringList() = default;
    //! A list of the lines given, without objects.
    TStringList(std::initializer_list<std::string> Lines);
    //! A list of the lines given, without objects.
    explicit TStringList(std::vector<std::string> Lines);
    TStringList(TStringList&&) noexcept = default;
    TStringList& operator=(TStringList&&) noexcept = default;
    TStringList(const TStringList&) = delete;
    TStringList& operator=(const TStringList&) = delete;
    ~TStringList() = default;

    //! The number of lines.
    int Count() const { return static_cast<int>(FLines.size()); }
    //! True when the list has no lines.
    bool Empty() const { return FLines.empty(); }
    //! The line at Index; raises EListError outside 0..Count-1.
    const std::string& Strings(int Index) const;
    //! The line at Index; raises EListError outside 0..Count-1.
    const std::string& operator[](int Index) const { return Strings(Index); }
    //! Replaces the text of the line at Index (its object stays).
    void SetString(int Index, std::string Text);
    //! The lines in order, for reading and range-for.
    const std::vector<std::string>& Lines() const { return FLines; }

    //! Appends a line without object; returns its index.
    int Add(std::string Text);
    //! Appends a line that owns Object (freed when the line goes); returns its index.
    template <class T> int AddObject(std::string Text, std::unique_ptr<T> Object) {
        int Index = Add(std::move(Text));
        SetObject(Index, std::move(Object));
        return Index;
    }
    //! Appends a line that refers to Object without owning it; returns its index.
    template <class T> int AddObject(std::string Text, T* Object) {
        int Index = Add(std::move(Text));
        SetObject(Index, Object);
        return Index;
    }
    //! Appends every line of Other (texts only).
    void AddStrings(const TStringList& Other);
    //! Inserts a line without object before Index (Index = Count appends).
    void Insert(int Index, std::string Text);
    //! Removes the line at Index, freeing its object when owned.
    void Delete(int Index);
    //! Removes every line, freeing owned objects from the first line to the last.
    void Clear();
    //! Replaces the contents with Other's texts and Other's objects as borrowed references.
    void Assign(const TStringList& Other);

    //! The index of the first line equal to Text (ASCII case ignored unless CaseSensitive), -1 when none.
    int IndexOf(std::string_view Text) const;
    //! Whether IndexOf, IndexOfName and Values compare with case.
    bool CaseSensitive = false;

    //! The object of the line at Index as T (the type it was attached as), null when none.
    template <class T> T* Objects(int Index) const { return static_cast<T*>(ObjectPtr(Index)); }
    //! The object of the line at Index, null when none.
    void* ObjectPtr(int Index) const;
    //! Whether the line at Index owns its object.
    bool OwnsObject(int Index) const;
    //! Attaches Object to the line at Index, owned; a previously owned object is freed.
    template <class T> void SetObject(int Index, std::unique_ptr<T> Object) {
        T* Raw = Object.release();
        SetObjectHolder(Index, ObjectHolder(Raw, Raw ? &DeleteAs<T> : &DeleteNothing));
    }
    //! Attaches Object to the line at Index, borrowed; a previously owned object is freed.
    template <class T> void SetObject(int Index, T* Object) {
        SetObjectHolder(Index, ObjectHolder(const_cast<std::remove_const_t<T>*>(Object), &DeleteNothing));
    }

    //! Detaches the object of the line at Index (freeing it when owned).
    void SetObject(int Index, std::nullptr_t) {
        SetObjectHolder(Index, ObjectHolder(nullptr, &DeleteNothing));
    }

    //! The part before the first "=" of the line at Index ("" when it has none).
    std::string Names(int Index) const;
    //! The part after the first "=" of the line at Index ("" when it has none).
    std::string ValueFromIndex(int Index) const;
    //! The index of the first "Name=..." line, -1 when none.
    int IndexOfName(std::string_view Name) const;
    //! The value of the first "Name=..." line, "" when none.
    std::string Values(std::string_view Name) const;
    //! Sets the value of the first "Name=..." line, appending one when none; an empty value removes the line.
    void SetValue(std::string_view Name, std::string_view Value);

    //! The lines as comma text: items quoted with '"' when they hold a blank, control character, comma or
    //! quote.
    std::string CommaText() const;
    //! Replaces the contents with the items of a comma text.
    void SetCommaText(std::string_view Text);
    //! The lines, each followed by LineBreak.
    std::string Text() const;
    //! Replaces the contents with the lines of Text (split at CR LF, LF or CR).
    void SetText(std::string_view Text);
    //! The line break that Text and SaveToFile write.
    std::string LineBreak = "\r\n";

    //! Replaces the contents with the lines of a file; raises EInOutError when it cannot be read.
    void LoadFromFile(const std::string& FileName);
    //! Writes Text() to a file, replacing it; raises EInOutError when it cannot be written.
    void SaveToFile(const std::string& FileName) const;

    //! Splits a comma text into its items (quotes around an item removed, "" inside one standing for ").
    static std::vector<std::string> SplitCommaText(std::string_view Text);

private:
    using ObjectHolder = std::unique_ptr<void, void (*)(void*)>;
    template <class T> static void DeleteAs(void* P) { delete static_cast<T*>(P); }
    static void DeleteNothing(void*) {}
    void SetObjectHolder(int Index, ObjectHolder Holder);
    void CheckIndex(int Index) const;

    std::vector<std::string> FLines;    // the texts
    std::vector<ObjectHolder> FObjects; // one per line; the deleter tells owned from borrowed
};
