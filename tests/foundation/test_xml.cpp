// Tests of the XML tokenizers, the element tree, the escapes and the byte-exact writer.
#include "foundation/unitECXMLParser.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {

// The file is read in binary mode so CR LF bytes are compared exactly as stored. A missing fixture
// yields empty text, and the golden comparison then fails.
std::string Fixture(const std::string& Name) {
    std::ifstream Stream(std::string(VALDRIX_TEST_DIR) + "/fixtures/xml/" + Name, std::ios::binary);
    std::ostringstream Text;
    Text << Stream.rdbuf();
    return Text.str();
}

// Load returns the parser's root after the load, and that root belongs to Parser.
TXMLItem& Load(TECXMLParser& Parser, const std::string& Text) {
    Parser.LoadFromString(Text);
    return Parser.GetRootItem();
}

} // namespace

TEST(XMLWriter, SettingsFileWithOneKeyMatchesGolden) {
    TECXMLParser Parser;
    Parser.GetRootItem().SetName("Root");
    TXMLItem& Key = Parser.GetRootItem().New();
    Key.SetName("Key");
    Key.SetText("Value");
    EXPECT_EQ(Parser.SaveToString(), Fixture("settings_one_key.xml"));
}

// This document exercises an empty attribute, special characters, a CR LF inside an attribute, a
// CDATA holding "]]>" and text with "&". It also sets a stylesheet, and the result must match the
// golden file byte for byte.
TEST(XMLWriter, DocumentWithAttributesCDataAndEscapesMatchesGolden) {
    TECXMLParser Parser;
    Parser.SetStyleSheet("style.xsl");
    TXMLItem& Root = Parser.GetRootItem();
    Root.SetName("table");
    Root.AddParam("version", "100");
    TXMLItem& Fields = Root.New();
    Fields.SetName("fields");
    TXMLItem& Code = Fields.New();
    Code.SetName("CODE");
    Code.AddParam("size", "10");
    Code.AddParam("displaylabel", "");
    Code.AddParam("note", "a <b> \"c\" & d");
    Code.AddParam("hint", "one\r\ntwo");
    TXMLItem& Script = Root.New();
    Script.SetName("Script");
    Script.SetCData("if a]]>b then\r\n  x");
    TXMLItem& Text = Root.New();
    Text.SetName("Text");
    Text.SetText("line 1\r\nline & 2");
    Root.New().SetName("Empty");
    const std::string Expected = Fixture("document.xml");
    EXPECT_EQ(Parser.SaveToString(), Expected);

    // Read back and written again, the document is the same bytes.
    TECXMLParser Again;
    Again.LoadFromString(Expected);
    EXPECT_EQ(Again.StyleSheet(), "style.xsl");
    EXPECT_EQ(Again.GetRootItem().GetSubItem(1).CData(), "if a]]>b then\r\n  x");
    // The attribute was added as "note" and is looked up as "NOTE", and it comes back unescaped.
    EXPECT_EQ(Again.GetRootItem().GetSubItem(0).GetSubItem(0).Params().Values("NOTE"), "a <b> \"c\" & d");
    EXPECT_EQ(Again.SaveToString(), Expected);
    // An ".XSL" file never carries the stylesheet instruction.
    EXPECT_EQ(Again.SaveToString(true).find("xml-stylesheet"), std::string::npos);
}

TEST(XMLWriter, WithoutLineEndsEveryTagIsIndentedOnOneLine) {
    TECXMLParser Parser;
    Parser.GetRootItem().SetName("Root");
    TXMLItem& A = Parser.GetRootItem().New();
    A.SetName("A");
    A.SetText("x");
    // With line ends turned off, the output must match flat.xml.
    Parser.SetCrLfInAsString(false);
    EXPECT_EQ(Parser.SaveToString(), Fixture("flat.xml"));
}

// Saving checks names. A nameless root, an element name with a blank and an attribute name
// containing "<" each throw EXMLError.
TEST(XMLWriter, RefusesElementsWithoutAValidName) {
    TECXMLParser Parser;
    EXPECT_THROW(Parser.SaveToString(), EXMLError); // a nameless root would be written as "</>"
    Parser.GetRootItem().SetName("Root");
    Parser.GetRootItem().New().SetName("two words");
    EXPECT_THROW(Parser.SaveToString(), EXMLError);
    Parser.GetRootItem().GetSubItem(0).SetName("Key");
    Parser.GetRootItem().GetSubItem(0).AddParam("a<b", "1");
    EXPECT_THROW(Parser.SaveToString(), EXMLError);
}

TEST(XMLReader, HandwrittenDocument) {
    TECXMLParser Parser;
    TXMLItem& Root = Load(Parser, Fixture("handwritten.xml"));
    EXPECT_EQ(Root.Name(), "Root"); // neither the DOCTYPE nor the comment becomes an element
    // Four children are expected even though the fixture has surplus end tags, because the reader
    // ignores them instead of closing the root early.
    ASSERT_EQ(Root.Count(), 4);     // surplus end tags are ignored; the element after them joins the root
    EXPECT_EQ(Root.GetSubItem(0).Text(), "one two");
    EXPECT_EQ(Root.GetSubItem(1).Name(), "B");
    EXPECT_EQ(Root.GetSubItem(1).Params().Values("x"), "1");
    EXPECT_EQ(Root.GetSubItem(1).Count(), 0);
    const TXMLItem& C = Root.GetSubItem(2);
    EXPECT_EQ(C.Text(), "p\r\nq\r\nr");
    ASSERT_EQ(C.Count(), 1); // "<br />" is an element named br, "<BR/>" a line break
    EXPECT_EQ(C.GetSubItem(0).Name(), "br");
    EXPECT_EQ(Root.GetSubItem(3).FullName(), "Root/D");
    EXPECT_EQ(Root.GetSubItem(3).Text(), "after");
}

// The reader tidies text. Empty lines, line breaks at the ends, surrounding blanks and runs of
// blanks collapse, while escape-like text and "<br/>" written as text come back as written.
TEST(XMLReader, TextRoundTrips) {
    struct Case {
        std::string Written, ReadBack;
    };
    const Case Cases[] = {
        {"plain", "plain"},
        {"a\r\nb", "a\r\nb"},
        {"a\r\n\r\nb", "a\r\nb"},       // an empty line is lost
        {"\r\na\r\n", "a"},             // so are line breaks at the ends
        {"  padded  ", "padded"},       // and surrounding blanks
        {"a  b", "a b"},                // and inner blank runs
        {"&amp;lt; &", "&amp;lt; &"},   // escapes of escapes come back as written
        {"x &lt;\r\ny", "x &lt;\r\ny"}, // also after a line break
        {"<br/> literal", "<br/> literal"},
    };
    for (const Case& Each : Cases) {
        TECXMLParser Parser;
        Parser.GetRootItem().SetName("Root");
        Parser.GetRootItem().SetText(Each.Written);
        TECXMLParser Read;
        Read.LoadFromString(Parser.SaveToString());
        EXPECT_EQ(Read.GetRootItem().Text(), Each.ReadBack) << Each.Written;
    }
}

// Values that survive a write and read unchanged report false. Leading or trailing blanks, double
// blanks, tabs, line breaks and "<br/>" report true, since the reader would alter them.
TEST(XMLReader, XMLTextNeedsCDataPicksExactlyTheValuesTextWouldChange) {
    for (const char* Value : {"plain", "a b", "x&y<z>\"q\"", "A'B/C"}) {
        EXPECT_FALSE(XMLTextNeedsCData(Value)) << Value;
        TECXMLParser Parser;
        Parser.GetRootItem().SetName("R");
        Parser.GetRootItem().SetText(Value);
        TECXMLParser Read;
        Read.LoadFromString(Parser.SaveToString());
        EXPECT_EQ(Read.GetRootItem().Text(), Value);
    }
    for (const char* Value : {" lead", "trail ", "a  b", "a\tb", "a\r\nb", "<br/>"})
        EXPECT_TRUE(XMLTextNeedsCData(Value)) << Value;
}

TEST(XMLReader, Attributes) {
    struct Case {
        std::string Tag;
        std::vector<std::string> Params;
    };
    // Rules shown here: an empty value is kept and a blank one dropped, an unquoted value ends at
    // "/". A bare flag yields nothing, entities are decoded, and a single quote is taken as part
    // of the value.
    const Case Cases[] = {
        {"<a>", {}},
        {"<a x=\"1\" y=\"two words\">", {"x=1", "y=two words"}},
        {"<a x=\"\">", {"x="}}, // an empty value is kept, without its quotes
        {"<a x=\" \">", {}},    // a blank value is dropped
        {"<a x=unquoted/>", {"x=unquoted"}},
        {"<a flag x=\"&lt;&amp;&quot;\">", {"x=<&\""}},
        {"<a x='1 2'>", {"x='1"}}, // single quotes do not delimit values
    };
    for (const Case& Each : Cases) {
        TXMLParams List;
        ParseTagAttributes(Each.Tag, List);
        std::vector<std::string> Got;
        for (int I = 0; I < List.Count(); ++I)
            Got.push_back(List.Strings(I));
        EXPECT_EQ(Got, Each.Params) << Each.Tag;
    }
    // The tag name ends at a blank, a "/" or a ">", whichever comes first.
    EXPECT_EQ(GetTagName("<item size=\"1\"/>"), "item");
    EXPECT_EQ(GetTagName("<item/>"), "item");
    EXPECT_EQ(GetTagName("<item>"), "item");
}

// Attributes spread over several lines must parse alike with CR LF and LF breaks.
TEST(XMLReader, TagsSpreadOverLinesWithEitherLineEnd) {
    for (const std::string Break : {"\r\n", "\n"}) {
        TECXMLParser Parser;
        TXMLItem& Root = Load(Parser, "<Root" + Break + "   a=\"1\"" + Break + "   b=\"2\">x</Root>");
        EXPECT_EQ(Root.Name(), "Root");
        EXPECT_EQ(Root.Params().Values("b"), "2");
    }
}

TEST(XMLReader, CDataSections) {
    TECXMLParser Parser;
    TXMLItem& Root = Load(Parser, "<R><A><![CDATA[one]]>\r\n<![CDATA[ <two>\r\n  x ]]></A>"
                                  "<B><![CDATA[a]]]]><![CDATA[>b]]></B><C><![cdata[lower]]></C></R>");
    // A has two sections split by a line break, and only the second is kept. B's adjoining
    // sections join into "a]]>b". The lowercase "cdata" marker is accepted.
    EXPECT_EQ(Root.GetSubItem(0).CData(), " <two>\r\n  x "); // the last of separate sections counts
    EXPECT_EQ(Root.GetSubItem(1).CData(), "a]]>b");          // adjoining sections are one split content
    EXPECT_EQ(Root.GetSubItem(2).CData(), "lower");
}

TEST(XMLReader, EmptyInputAndSingleEmptyElement) {
    TECXMLParser Parser;
    // Empty input leaves a nameless root with no children. The same parser then loads a new
    // document over it.
    EXPECT_EQ(Load(Parser, "").Name(), "");
    EXPECT_EQ(Parser.GetRootItem().Count(), 0);
    TXMLItem& Root = Load(Parser, "<?xml version=\"1.0\"?>\r\n<Root a=\"1\"/>\r\n");
    EXPECT_EQ(Root.Name(), "Root");
    EXPECT_EQ(Root.Params().Values("a"), "1");
    EXPECT_EQ(Root.Count(), 0);
}

TEST(XMLReader, UnterminatedConstructsRaiseWithTheirLine) {
    for (const char* Text : {"<R>\r\n<A", "<R>\r\n<!-- open", "<R>\r\n<![CDATA[ open ]]"}) {
        TECXMLParser Parser;
        try {
            Parser.LoadFromString(Text);
            ADD_FAILURE() << Text;
        } catch (const EParserError& Error) {
            EXPECT_NE(std::string(Error.what()).find("line 2"), std::string::npos) << Error.what();
        }
    }
}

TEST(XMLReader, DocumentsCutShortOrWithCrossedTagsRaiseNamingFileAndLines) {
    struct Case {
        const char* Text;
        const char* Message;
    };
    const Case Cases[] = {
        {"<Root>\r\n  <A>1</A>\r\n  <B>2</B>\r\n",
         "The document ends on line 4 with the element <Root> opened on line 1 still open."},
        {"<Root>\r\n  <A>\r\n    <B>2</B>",
         "The document ends on line 3 with the element <A> opened on line 2 still open."},
        {"<Root>\r\n  <A>1</B>\r\n</Root>",
         "The end tag </B> on line 2 does not close the element <A> opened on line 2."},
        {"<Root>\r\n  <A>\r\n</Root>",
         "The end tag </Root> on line 3 does not close the element <A> opened on line 2."},
    };
    const auto File =
        std::filesystem::temp_directory_path() / ("xmlcut-" + std::to_string(::getpid()) + ".xml");
    for (const Case& C : Cases) {
        std::ofstream(File, std::ios::binary) << C.Text;
        TECXMLParser Parser;
        try {
            Parser.LoadFromFile(File.string());
            ADD_FAILURE() << C.Text;
        } catch (const EParserError& Error) {
            // File loads put the quoted file name and "cannot be read: " before the message.
            EXPECT_EQ(std::string(Error.what()), "\"" + File.string() + "\" cannot be read: " + C.Message);
        }
    }
    std::filesystem::remove(File);
    // End tags match ignoring case; a surplus end tag closes nothing.
    TECXMLParser Parser;
    // "</A>" closes "<a>" since case is ignored. The last "</Root>" has nothing left to close and
    // is dropped.
    EXPECT_EQ(Load(Parser, "<Root><a>1</A></Root></Root>").GetSubItem(0).Text(), "1");
}

// The same text is tokenized with fill sizes from 1 byte up to the whole text plus one. Tokens
// that straddle fills must come out identical.
TEST(XMLTokenizer, TokensSpanningFillsReadLikeOneFill) {
    std::string Text = "<?xml version=\"1.0\" ?>\r\n<Root>\r\n";
    for (int I = 0; I < 40; ++I)
        Text += "  <Item n=\"" + std::to_string(I) + "\">text  number " + std::to_string(I) +
                "<![CDATA[cdata ]] > " + std::to_string(I) + "]]><!-- note > --></Item>\r\n";
    Text += "</Root>\r\n";
    // Each call gets a new stream, so one run cannot affect the next.
    auto Tokens = [&](std::size_t FillSize) {
        std::istringstream Stream(Text);
        std::vector<std::pair<int, std::string>> Result;
        TXMLTokenizer Tokenizer(Stream, FillSize);
        // The constructor already reads the first token, so TokenKind is checked before the first
        // ReadToken.
        for (; Tokenizer.TokenKind() != xtkEndOfInput; Tokenizer.ReadToken())
            Result.emplace_back(Tokenizer.TokenKind(), Tokenizer.GetTokenText());
        return Result;
    };
    const auto Whole = Tokens(Text.size() + 1);
    // 203 tokens: the declaration and <Root>, then five per Item line (start tag, text, CDATA,
    // comment, end tag), then </Root>.
    EXPECT_EQ(Whole.size(), 2u + 40u * 5u + 1u);
    for (std::size_t FillSize : {1u, 3u, 7u, 64u})
        EXPECT_EQ(Tokens(FillSize), Whole) << FillSize;
    std::istringstream Stream(Text);
    TXMLLargeTokenizer Large(Stream);
    // The large tokenizer also reads its first token on construction.
    EXPECT_EQ(Large.TokenKind(), xtkDeclaration);
}

TEST(XMLTokenizer, StreamIsLeftAtTheLastTokenRead) {
    std::istringstream Stream("<A>\r\n  text  \r\n<B>");
    {
        TXMLTokenizer Tokenizer(Stream);
        Tokenizer.ReadToken();
        EXPECT_EQ(Tokenizer.GetRawTokenText(), "text");
        EXPECT_EQ(Tokenizer.LineNumber(), 2);
    }
    // Position 7 is the "t" of "text", counting 3 for "<A>", 2 for CR LF and 2 blanks. The stream
    // is left at the start of the last token read, not where buffering stopped.
    EXPECT_EQ(Stream.tellg(), 7);
}

TEST(XMLTree, ChangeEventsAndStructure) {
    TECXMLParser Parser;
    std::vector<std::string> Changes;
    Parser.XMLItemChanged = [&](TECXMLParser&, TXMLItem& Item) { Changes.push_back(Item.Name()); };
    Parser.LoadFromString("<R><A/><B/></R>");
    // The handler stays silent while loading and is set back afterwards.
    EXPECT_TRUE(Changes.empty());       // never during a load
    ASSERT_TRUE(Parser.XMLItemChanged); // and the handler is back afterwards
    TXMLItem& Root = Parser.GetRootItem();
    Root.SetText("t");
    Root.GetSubItem(0).SetCData("no event");
    Root.Delete(0);
    // SetText on R and Delete on R each fire once with R's name. SetCData on a child fires
    // nothing, which gives {"R","R"}.
    EXPECT_EQ(Changes, (std::vector<std::string>{"R", "R"}));
    TXMLItem& C = Root.New();
    C.SetName("C");
    // Lookup by name ignores case. A search starting at index 1 misses B, which now sits at index
    // 0.
    EXPECT_EQ(Root.IndexOfName("c"), 1);
    EXPECT_EQ(Root.IndexOfName("B", 1), -1);
    Root.Move(C, 0);
    EXPECT_EQ(Root.IndexOf(C), 0);
    C.New().SetName("D");
    Root.GetSubItem(1).New().SetName("E");
    TXMLItem& E = Root.GetSubItem(1).GetSubItem(0);
    // Moving E from B to C leaves C holding D and E.
    E.SetParent(C);
    EXPECT_EQ(E.FullName(), "R/C/E");
    EXPECT_EQ(C.Count(), 2);
    // C cannot become a child of its own descendant, and index 2 is past Root's two children.
    EXPECT_THROW(C.SetParent(E), EXMLError);
    EXPECT_THROW(Root.GetSubItem(2), EListError);
    EXPECT_EQ(E.Parser(), &Parser);
}

TEST(XMLTree, LoadSaveAndClearEvents) {
    TECXMLParser Parser;
    Parser.GetRootItem().SetName("Root");
    int Saved = 0;
    Parser.OnSaved = [&](TECXMLParser&) { ++Saved; };
    Parser.BeforeSave = [](TECXMLParser&, bool& Allow) { Allow = false; };
    // A save denied by BeforeSave writes nothing, yet OnSaved still fires once.
    EXPECT_EQ(Parser.SaveToString(), "");
    EXPECT_EQ(Saved, 1);

    Parser.BeforeLoad = [](TECXMLParser&, bool& Allow) { Allow = false; };
    // A load denied by BeforeLoad leaves the tree as it was.
    Parser.LoadFromString("<Other/>");
    EXPECT_EQ(Parser.GetRootItem().Name(), "Root");
    Parser.BeforeLoad = nullptr;

    bool Cleared = false;
    Parser.OnCleared = [&](TECXMLParser&) { Cleared = true; };
    Parser.BeforeClear = [](TECXMLParser&, bool& Allow) { Allow = false; };
    // A denied Clear fires no OnCleared and keeps the tree. Once the block is removed, Clear
    // empties the root's name.
    Parser.Clear();
    EXPECT_FALSE(Cleared);
    Parser.BeforeClear = nullptr;
    Parser.Clear();
    EXPECT_TRUE(Cleared);
    EXPECT_EQ(Parser.GetRootItem().Name(), "");
}

TEST(XMLFileIO, SaveToFileReplacesTheFileAndLoadsBack) {
    const auto Folder = std::filesystem::temp_directory_path() / ("xmltest-" + std::to_string(::getpid()));
    std::filesystem::create_directories(Folder);
    // The uppercase ".XSL" extension is enough to leave the stylesheet out of the file.
    const std::string Name = (Folder / "doc.XSL").string();
    {
        // The old content is longer than the new, so a size or content match proves the file was
        // replaced whole.
        std::ofstream Old(Name, std::ios::binary);
        Old << "old content that is longer than the new one, to be replaced whole";
    }
    TECXMLParser Parser;
    Parser.SetStyleSheet("s.xsl");
    Parser.GetRootItem().SetName("Root");
    int Saved = 0;
    Parser.OnSaved = [&](TECXMLParser&) { ++Saved; };
    Parser.SaveToFile(Name);
    EXPECT_EQ(Saved, 1);
    std::ifstream Stream(Name, std::ios::binary);
    std::ostringstream Text;
    Text << Stream.rdbuf();
    EXPECT_EQ(Text.str(),
              std::string(XMLHeaderLine) + "  <Root>\r\n  </Root>\r\n"); // no stylesheet in ".XSL"
    TECXMLParser Read;
    Read.LoadFromFile(Name);
    EXPECT_EQ(Read.GetRootItem().Name(), "Root");
    // The folder holds only doc.XSL, so the save left no temporary file behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Folder), {}), 1); // no temporary file left
    EXPECT_THROW(Read.LoadFromFile((Folder / "missing.xml").string()), EInOutError);
    std::filesystem::remove_all(Folder);
}

// Nesting of any depth: a deep file is an error naming the file and the line, and trees deeper than a reader
// accepts are freed, cleared, re-bound and refused by the writer without one nested call per level.
TEST(XMLDepth, DeepDocumentsAreErrorsNotCrashes) {
    // 200000 levels, one tag per line, so element number MaxXMLDepth + 1 opens on line MaxXMLDepth
    // + 1. Both tokenizers must report that line.
    constexpr int Deep = 200000;
    const auto File =
        std::filesystem::temp_directory_path() / ("xmldeep-" + std::to_string(::getpid()) + ".xml");
    {
        std::ofstream Out(File, std::ios::binary);
        for (int I = 0; I < Deep; ++I)
            Out << "<e>\n";
        for (int I = 0; I < Deep; ++I)
            Out << "</e>\n";
    }
    for (const bool Large : {false, true}) {
        TECXMLParser Parser;
        Parser.SetDefaultLargeTokenizer(Large);
        try {
            Parser.LoadFromFile(File.string());
            ADD_FAILURE() << "a document " << Deep << " elements deep was read";
        } catch (const EParserError& Error) {
            EXPECT_EQ(std::string(Error.what()),
                      "\"" + File.string() + "\" cannot be read: The element <e> is nested deeper than " +
                          std::to_string(MaxXMLDepth) + " levels (line " + std::to_string(MaxXMLDepth + 1) +
                          ").");
        }
    }
    // A document exactly as deep as the limit reads and writes back unchanged.
    {
        std::ofstream Out(File, std::ios::binary);
        for (std::size_t I = 0; I < MaxXMLDepth; ++I)
            Out << "<e>\n";
        Out << "<leaf/>\n";
        for (std::size_t I = 0; I < MaxXMLDepth; ++I)
            Out << "</e>\n";
    }
    TECXMLParser Parser;
    // MaxXMLDepth wrappers plus the empty leaf make MaxXMLDepth + 1 levels, one too many.
    EXPECT_THROW(Parser.LoadFromFile(File.string()), EParserError) << "the empty element is one level deeper";
    {
        std::ofstream Out(File, std::ios::binary);
        for (std::size_t I = 0; I < MaxXMLDepth; ++I)
            Out << "<e>\n";
        for (std::size_t I = 0; I < MaxXMLDepth; ++I)
            Out << "</e>\n";
    }
    // Exactly MaxXMLDepth levels load, and the written text reads back and writes again unchanged.
    Parser.LoadFromFile(File.string());
    const std::string Written = Parser.SaveToString();
    TECXMLParser Again;
    Again.LoadFromString(Written);
    EXPECT_EQ(Again.SaveToString(), Written);

    // A tree built in memory deeper than any file: the writer refuses it naming the file, and the tree is
    // re-bound, cleared and freed.
    TECXMLParser Built;
    TXMLItem* Item = &Built.GetRootItem();
    Item->SetName("e");
    for (int I = 0; I < Deep; ++I) {
        Item = &Item->New();
        Item->SetName("e");
    }
    try {
        // A 200001-level tree built in memory is refused on save, with the file name and "cannot
        // be written" in the message.
        Built.SaveToFile(File.string());
        ADD_FAILURE() << "a tree " << Deep << " elements deep was written";
    } catch (const EXMLError& Error) {
        EXPECT_EQ(std::string(Error.what()),
                  "\"" + File.string() + "\" cannot be written: The element <e> is nested deeper than " +
                      std::to_string(MaxXMLDepth) + " levels.");
    }
    TECXMLParser Other;
    Other.GetRootItem().SetName("Other");
    // Extract moves the deep subtree into Other, and its items must then report Other as their
    // parser.
    Other.GetRootItem().Append(Built.GetRootItem().Extract(0));
    EXPECT_EQ(Other.GetRootItem().GetSubItem(0).GetSubItem(0).Parser(), &Other);
    // Clear has to free the whole deep subtree, leaving no children.
    Other.GetRootItem().GetSubItem(0).Clear();
    EXPECT_EQ(Other.GetRootItem().GetSubItem(0).Count(), 0);
    // A second deep chain is built under Built's root and left for Built's destructor to free.
    Item = &Built.GetRootItem();
    for (int I = 0; I < Deep; ++I)
        Item = &Item->New();
    std::filesystem::remove(File);
}
