// Filter expressions of datasets: the parser of filter texts, expression trees built directly from values,
// and their evaluation against one record through a small field-access interface.
#pragma once

#include "common/Exceptions.h"
#include "foundation/unitFieldDefs.h"
#include "script/runtime/Variant.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

//! An error of a raw dataset.
VALDRIX_DECLARE_EXCEPTION(ERawDatasetError, EDatabaseError);
//! An error of a filter expression while it tests a record.
VALDRIX_DECLARE_EXCEPTION(ERawDatasetFilterError, ERawDatasetError);

//! The class of an expression node; the numbers appear in error messages.
enum TNodeClass : std::uint8_t {
    nodeNULL = 0,     //!< no node
    nodeUNARY = 1,    //!< one operand
    nodeBINARY = 2,   //!< two operands
    nodeCOMPARE = 3,  //!< text comparison with case flag and partial length
    nodeFIELD = 4,    //!< a field of the record
    nodeCONST = 5,    //!< a constant
    nodeFUNC = 10,    //!< a function call
    nodeLISTELEM = 11 //!< a list of values (IN lists, function arguments)
};

//! The operator of an expression node; the numbers appear in error messages.
enum TCANOperator : std::uint8_t {
    coNOTDEFINED = 0, //!< no operator
    coISBLANK = 1,    //!< IS NULL
    coNOTBLANK = 2,   //!< IS NOT NULL
    coEQ = 3,         //!< =
    coNE = 4,         //!< <>
    coGT = 5,         //!< >
    coLT = 6,         //!< <
    coGE = 7,         //!< >=
    coLE = 8,         //!< <=
    coNOT = 9,        //!< NOT
    coAND = 10,       //!< AND
    coOR = 11,        //!< OR
    coFIELD2 = 13,    //!< a field
    coCONST2 = 14,    //!< a constant
    coMINUS = 15,     //!< unary -
    coADD = 16,       //!< +
    coSUB = 17,       //!< -
    coMUL = 18,       //!< *
    coDIV = 19,       //!< /
    coMOD = 20,       //!< integer remainder
    coREM = 21,       //!< integer remainder
    coLIKE = 30,      //!< LIKE
    coIN = 31,        //!< IN
    coUPPER = 33,     //!< upper case
    coLOWER = 34,     //!< lower case
    coFUNC2 = 35,     //!< a function call
    coLISTELEM2 = 36  //!< a list of values
};

//! The fields a filter may name; asked once, when a filter is compiled.
class TFilterFields {
public:
    virtual ~TFilterFields() = default;
    //! The number of the field named Name (compared ignoring case), -1 when there is none.
    virtual int FindFilterField(std::string_view Name) const = 0;
};

//! The record a filter tests.
class TFilterRecord {
public:
    virtual ~TFilterRecord() = default;
    //! The value of the field numbered Field (as `FindFilterField` gave it) in the record under test.
    virtual Variant FilterFieldValue(int Field) const = 0;
};

//! One node of a filter expression tree; freeing it frees its operands without recursing.
struct TFilterNode {
    TFilterNode() = default;
    ~TFilterNode();
    TFilterNode(const TFilterNode&) = delete;
    TFilterNode& operator=(const TFilterNode&) = delete;

    TNodeClass NodeClass = nodeNULL;                    //!< the node's class
    TCANOperator Operator = coNOTDEFINED;               //!< the node's operator
    std::vector<std::unique_ptr<TFilterNode>> Operands; //!< operands, list elements, or a function's list
    int Field = -1;                                     //!< field node: the field's number
    std::string Name;                                   //!< field node: the field's name; function: its name
    TFieldType DataType = ftUnknown;                    //!< constant node: the constant's type
    Variant Value;                                      //!< constant node: the constant's value
    bool CaseInsensitive = false;                       //!< compare node: compare ignoring case
    int PartialLength = 0;                              //!< compare node: characters compared when above 0
    int Function = 0;                                   //!< function node: the function's number, 0 unknown
};

//! The deepest filter tree (each operator, function call and list is one level) and the deepest nesting of
//! brackets, NOT and unary minus; a deeper filter fails to compile with "Filter expression too complex".
//! Evaluating a tree recurses at most this deep.
constexpr int FilterMaxDepth = 500;
//! The machine stack a filter leaves unused on the running thread: compiling a filter fails with "Filter
//! expression too complex" and evaluating one raises ERawDatasetFilterError "Filter expression too
//! complex..." where a further level would leave less room than this.
constexpr std::size_t FilterStackReserve = std::size_t{64} << 10;

//! A compiled filter: an expression tree, or nothing (every record passes).
class TFilterExpression {
public:
    //! The empty filter.
    TFilterExpression() = default;
    //! A filter of the tree given.
    explicit TFilterExpression(std::unique_ptr<TFilterNode> Root) : FRoot(std::move(Root)) {}
    //! Compiles a filter text against Fields; an all-blank text gives the empty filter. Raises EDatabaseError
    //! for a syntax error or an unknown field.
    static TFilterExpression Compile(std::string_view Text, const TFilterFields& Fields);

    //! True when there is no expression.
    bool IsEmpty() const noexcept { return !FRoot; }
    //! The root node, nullptr when empty.
    const TFilterNode* Root() const noexcept { return FRoot.get(); }
    //! The expression's value for Record (Null when empty); raises ERawDatasetFilterError.
    Variant Evaluate(const TFilterRecord& Record) const;
    //! True when Record passes: the empty filter, or an expression whose value is true.
    bool Matches(const TFilterRecord& Record) const;

private:
    std::unique_ptr<TFilterNode> FRoot;
};

//! The value of one node for Record; raises ERawDatasetFilterError.
Variant EvaluateFilter(const TFilterNode& Node, const TFilterRecord& Record);
//! A filter value as a truth value: Null false, numbers not 0 true, texts "TRUE" (any case) true.
bool FilterValueIsTrue(const Variant& Value) noexcept;
//! True when Text matches the file-name mask Mask: "*" any run, "?" any one byte, "[a-z]" and "[!a-z]" sets,
//! letters compared ignoring case. Raises ERawDatasetFilterError for an unclosed set.
bool MatchesMask(std::string_view Text, std::string_view Mask);

//! A field node.
std::unique_ptr<TFilterNode> NewFilterField(int Field, std::string Name);
//! A constant node of Value (Null, Boolean, number, date-time or text).
std::unique_ptr<TFilterNode> NewFilterConstant(const Variant& Value);
//! A one-operand node (coISBLANK, coNOTBLANK, coNOT, coMINUS, coUPPER, coLOWER).
std::unique_ptr<TFilterNode> NewFilterUnary(TCANOperator Operator, std::unique_ptr<TFilterNode> Operand);
//! A two-operand node (comparisons, coAND, coOR, arithmetic, coLIKE, coIN).
std::unique_ptr<TFilterNode> NewFilterBinary(TCANOperator Operator, std::unique_ptr<TFilterNode> Left,
                                             std::unique_ptr<TFilterNode> Right);
//! A text comparison node (coEQ, coNE, coLIKE) with its case flag and partial length.
std::unique_ptr<TFilterNode> NewFilterCompare(TCANOperator Operator, bool CaseInsensitive, int PartialLength,
                                              std::unique_ptr<TFilterNode> Left,
                                              std::unique_ptr<TFilterNode> Right);
//! A list node of the elements given.
std::unique_ptr<TFilterNode> NewFilterList(std::vector<std::unique_ptr<TFilterNode>> Elements);
//! A function call node; an unknown name raises "Invalid function name" when it is evaluated.
std::unique_ptr<TFilterNode> NewFilterFunction(std::string Name,
                                               std::vector<std::unique_ptr<TFilterNode>> Arguments);
//! The test "field = value" as the filter text Name = 'Value' means it: a text ending in "*" compares
//! the characters before the "*" only.
std::unique_ptr<TFilterNode> NewFilterFieldEquals(int Field, std::string Name, const Variant& Value);
//! The test that every field of FieldNames equals the value at the same position of Values, joined by AND,
//! built without any filter text. Raises ERawDatasetError when the counts differ and EDatabaseError for an
//! unknown field.
TFilterExpression BuildFieldEqualsFilter(const TFilterFields& Fields,
                                         const std::vector<std::string>& FieldNames,
                                         std::span<const Variant> Values);
