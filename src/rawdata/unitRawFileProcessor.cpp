// The identification pass.
#include "rawdata/unitRawFileProcessor.h"

#include "common/unitLogAbstract.h"
#include "foundation/unitFilesAndFolders.h"
#include "foundation/unitFixedRowStore.h"
#include "foundation/unitProcessingMessageBank.h"
#include "foundation/unitProgressStatus.h"
#include "metadata/unitRawDataSpecs.h"
#include "rawdata/unitDatasets.h"

#include <chrono>
#include <cmath>
#include <filesystem>

namespace {

// A whole number as the format "####" writes it: no digits at all for 0.
std::string OptionalDigits(std::int64_t Value) {
    // E.g. 0 gives "" and 12 gives "12", so a run that starts at file position 0 logs its position
    // as "()".
    return Value == 0 ? std::string() : std::to_string(Value);
}

// Progress messages show only the last path component.
std::string WithoutFolder(const std::string& FileName) {
    return std::filesystem::path(FileName).filename().string();
}

// Without an installed log the line is dropped.
void Log(TLogLineFlags Flags, const std::string& Text, int ExtraLines = 0) {
    if (AbstractLog)
        AbstractLog->AddCommonLine(Flags, Text, ExtraLines);
}

// Info lines written around the pass skip buffering.
const TLogLineFlags InfoFlags{lfInfo, lfIgnoreBuffering};

} // namespace

// ---- TRawFileProcessor ----

TRawFileProcessor::TRawFileProcessor(std::string FileName, const TRawRecordSpecs& RecordSpecs,
                                     TRawDataIndexBuilder* IndexBuilder, TMemTable* UnidentifiedLines,
                                     bool DrivenByValidator)
    : FFileName(std::move(FileName)), FRecordSpecs(RecordSpecs), FIndexBuilder(IndexBuilder),
      FUnidentifiedLines(UnidentifiedLines), FDrivenByValidator(DrivenByValidator) {
    // Top-level record types are linked as siblings in spec order. Each AddNode builds the whole
    // subtree below its type, so the tree is complete before Open.
    for (int I = 0; I < RecordSpecs.GetCount(); ++I) {
        TNode* Node = AddNode(RecordSpecs.GetItem(I), nullptr, I);
        if (!FTop.empty())
            FTop.back()->NextSibling = Node;
        FTop.push_back(Node);
    }
    // FRow is a reusable one-row buffer, used only when the unidentified-lines table has a fixed
    // row layout. Otherwise it stays empty and rows are appended as Variants.
    if (FUnidentifiedLines && FUnidentifiedLines->RowLayout())
        FRow.assign(FUnidentifiedLines->RowLayout()->RowSize(), std::byte{0});
}

TRawFileProcessor::~TRawFileProcessor() = default;

// Nodes are owned by FNodes. The raw pointers in FTop, Children, Parent and NextSibling stay valid
// for the processor's life because unique_ptr targets do not move when the vector grows. Position
// is the node's index among its siblings, used for the hierarchy label.
TRawFileProcessor::TNode* TRawFileProcessor::AddNode(const TRawRecordSpec& Spec, TNode* Parent,
                                                     int Position) {
    FNodes.push_back(std::make_unique<TNode>());
    TNode* Node = FNodes.back().get();
    Node->Spec = &Spec;
    Node->Parent = Parent;
    Node->Position = Position;
    // Each node gets its own opened line dataset; File later hands it each line identified as this
    // type.
    Node->LineDataset = std::make_unique<TRawLineDataset>();
    Node->LineDataset->SetRecordSpec(&Spec);
    Node->LineDataset->Open();
    if (FIndexBuilder) {
        // Without a builder, or without indexes for this name, Indexes stays null and File records
        // no index rows for the type. FieldIndexes chooses between AppendLine and
        // AppendLineIndexRow.
        Node->Indexes = FIndexBuilder->FindIndexes(Spec.Name);
        Node->FieldIndexes = Node->Indexes && Node->Indexes->HasFieldIndexes();
    }
    if (Spec.ChildSpecs)
        for (int I = 0; I < Spec.ChildSpecs->GetCount(); ++I) {
            TNode* Child = AddNode(Spec.ChildSpecs->GetItem(I), Node, I);
            if (!Node->Children.empty())
                Node->Children.back()->NextSibling = Child;
            Node->Children.push_back(Child);
        }
    return Node;
}

// After identification this is the line handed to the type's line dataset; otherwise it is the raw
// line read last.
std::string_view TRawFileProcessor::Line() const noexcept {
    return FCurrentLine ? std::string_view(FCurrentLine->Line()) : std::string_view(FLine);
}

// A static empty string keeps the returned reference valid when no line is identified.
const std::string& TRawFileProcessor::CurrentRecordName() const noexcept {
    static const std::string Empty;
    return FCurrent ? FCurrent->Spec->Name : Empty;
}

// Path and run state are reset, so each opened file is searched from the top-level types and
// starts a fresh run and hierarchy label.
void TRawFileProcessor::Open() {
    FPath.clear();
    FRun = nullptr;
    FRunCount = 0;
    FLastHierarchyLabel.clear();
    // The pooled file is kept in FPooled; a null result means there is no such file.
    FPooled = FileAccessPool.GetFile(FFileName);
    if (!FPooled)
        throw EInOutError("File does not exist (" + FFileName + ")");
    // The pass reads with a reader of its own, so that nothing another user of the pooled reader does can
    // move its position.
    FReader = std::make_unique<TTextFile>();
    FReader->SetFileName(FFileName);
    // The digest is accumulated while reading; Close collects it with FinishDigest.
    FReader->KeepDigest();
    // A longer line makes the reader raise ETextLineTooLong, which NextLine reports as
    // EInOutError.
    FReader->SetMaxLineLength(MaxLineLength);
    FReader->Reset();
    FLineNo = 0;
    FTotalBytes = 0;
    FOpened = true;
    if (!FDrivenByValidator)
        ProgressStatus.SetProgressMessage("@ValidationFile=" + WithoutFolder(FFileName));
}

// A type accepts the line when its identification rule matches FLine, the raw line just read.
bool TRawFileProcessor::Accepts(TNode* Node) {
    return Node->Spec->IsRecordType(FLine);
}

// Depth-first, pre-order: each child is pushed, tested, and then its own children are searched. On
// success the path ends at the accepting node; on failure it is restored, e.g. with types A{B{C}},
// D a line of C leaves the path A, B, C.
bool TRawFileProcessor::SearchBelow(TNode* Node) {
    for (TNode* Child : Node->Children) {
        FPath.push_back(Child);
        if (Accepts(Child) || SearchBelow(Child))
            return true;
        FPath.pop_back();
    }
    return false;
}

TRawFileProcessor::TNode* TRawFileProcessor::Advance(bool& Accepted) {
    // From the last element of the path: its next sibling; past the last top-level type, nothing; past the
    // last child, a new occurrence of the parent when the parent may repeat and accepts the line.
    Accepted = false;
    for (;;) {
        TNode* Last = FPath.back();
        if (Last->NextSibling) {
            FPath.back() = Last->NextSibling;
            return Last->NextSibling;
        }
        if (!Last->Parent) {
            FPath.clear();
            return nullptr;
        }
        FPath.pop_back();
        TNode* Parent = FPath.back();
        // A repeatable parent that accepts the line starts a new occurrence, and Accepted spares
        // Search a second test. Otherwise the loop climbs on to the parent's next sibling.
        if (!Parent->Spec->OccursOnce && Accepts(Parent)) {
            Accepted = true;
            return Parent;
        }
    }
}

// The search follows the expected order of types from the last identified one. With no path, each
// top-level type is tried by itself first and only then each one's subtree, so a top-level match
// beats a deeper one.
bool TRawFileProcessor::Search() {
    if (FPath.empty()) {
        for (TNode* Top : FTop)
            if (Accepts(Top)) {
                FPath.push_back(Top);
                return true;
            }
        for (TNode* Top : FTop) {
            FPath.push_back(Top);
            if (SearchBelow(Top))
                return true;
            FPath.pop_back();
        }
        return false;
    }
    // The same type again: consecutive lines of one type need no walk.
    if (Accepts(FPath.back()))
        return true;
    // Each step goes to the first child if there is one, otherwise sideways or up through Advance.
    // The walk only moves forward, so a line of an earlier type fails here with an empty path. It
    // is then recorded as unidentified, and the next line is searched from the top.
    for (;;) {
        TNode* Last = FPath.back();
        TNode* Candidate;
        bool Accepted = false;
        if (!Last->Children.empty()) {
            Candidate = Last->Children.front();
            FPath.push_back(Candidate);
        } else {
            Candidate = Advance(Accepted);
        }
        if (!Candidate)
            return false;
        if (Accepted || Accepts(Candidate))
            return true;
    }
}

void TRawFileProcessor::LogRun() {
    // Built only for a log that writes: the record type changes at almost every line.
    if (FRun && AbstractLog && AbstractLog->Logging())
        Log(InfoFlags, OptionalDigits(FRunFirstLineNo) + " (" + OptionalDigits(FRunFirstPos) + ") to " +
                           OptionalDigits(FRunLastLineNo) + " (" + OptionalDigits(FRunLastPos) +
                           "): " + OptionalDigits(FRunCount) + " of \"" + FRun->Spec->Name + "\" found.");
}

// Hands the line to the node's line dataset, records it in the node's index set, and extends or
// starts the current run.
void TRawFileProcessor::File(TNode* Node) {
    FIdentified = true;
    FCurrent = Node;
    FCurrentLine = Node->LineDataset.get();
    FCurrentLine->LineNo = FLineNo;
    FCurrentLine->TakeLine(FLine);
    if (FIndexBuilder && Node->Indexes) {
        TRawDatasetIndexes& Indexes = *Node->Indexes;
        FCurrentIndexes = &Indexes;
        // Checked once per type and processor. Indexes come from the builder, which outlives each
        // file's processor, so a FileName set while reading another file raises here.
        if (!Node->Filed) {
            if (!Indexes.FileName.empty() && Indexes.FileName != FFileName)
                throw Exception("Lines of record type \"" + Node->Spec->Name +
                                "\" were found in two files (" + Indexes.FileName + ", " + FFileName +
                                "); each record type must come in one file only");
            Indexes.FileName = FFileName;
            Node->Filed = true;
        }
        if (FIndexBuilder->HierarchyTable() && BuildHierarchyIndex) {
            // The label is the 1-based sibling positions along the path joined by dots, e.g.
            // second top-level type, its first child, that child's third child gives "2.1.3".
            FCurrentHierarchyLabel.clear();
            for (TNode* Step : FPath) {
                if (!FCurrentHierarchyLabel.empty())
                    FCurrentHierarchyLabel += '.';
                FCurrentHierarchyLabel += std::to_string(Step->Position + 1);
            }
            // A row is appended only when the label changes, so consecutive lines under one label
            // add one hierarchy row.
            if (FCurrentHierarchyLabel != FLastHierarchyLabel) {
                FIndexBuilder->HierarchyTable()->AppendRecord(
                    {Variant(Node->Spec->Name), Variant(FCurrentHierarchyLabel)});
                FLastHierarchyLabel = FCurrentHierarchyLabel;
            }
        }
        // Types with field indexes get the line text as well; the others get only position,
        // number, label and size.
        if (Node->FieldIndexes)
            Indexes.AppendLine(FLineNo, FCurrentLineSize, FCurrentLine->Line(), FCurrentHierarchyLabel,
                               FLinePos);
        else
            Indexes.AppendLineIndexRow(FLinePos, FLineNo, FCurrentHierarchyLabel, FCurrentLineSize);
    }
    // A run is a stretch of consecutive lines filed under one node. A new node logs the run that
    // just ended.
    if (Node != FRun) {
        LogRun();
        FRun = Node;
        FRunCount = 1;
        FRunFirstLineNo = FLineNo;
        FRunFirstPos = FLinePos;
    } else {
        ++FRunCount;
    }
    FRunLastLineNo = FLineNo;
    FRunLastPos = FLinePos;
}

// With StrictIdentification any unidentified line stops the pass.
void TRawFileProcessor::RecordUnidentified() {
    if (StrictIdentification)
        throw Exception("Record type not identified for current line.");
    // The line's position, number and length go to columns 0, 1 and 2: through FRow when the table
    // has a fixed layout, as a Variant record otherwise.
    if (FUnidentifiedLines) {
        if (const TFixedRowLayout* Layout = FUnidentifiedLines->RowLayout()) {
            Layout->Clear(FRow.data());
            Layout->SetFloat(FRow.data(), 0, static_cast<double>(FLinePos));
            Layout->SetInteger(FRow.data(), 1, FLineNo);
            Layout->SetInteger(FRow.data(), 2, static_cast<std::int64_t>(FLine.size()));
            FUnidentifiedLines->AppendRawRow(FRow.data());
        } else {
            FUnidentifiedLines->AppendRecord({Variant(static_cast<double>(FLinePos)), Variant(FLineNo),
                                              Variant(static_cast<std::int32_t>(FLine.size()))});
        }
    }
    // The longest unidentified line is tracked even when there is no table to record it in.
    FMaxUnidentifiedLineLength =
        std::max(FMaxUnidentifiedLineLength, static_cast<std::int32_t>(FLine.size()));
}

// The previous line's state is cleared first, so after a false return or an unidentified line
// nothing of it remains.
bool TRawFileProcessor::NextLine() {
    FIdentified = false;
    FCurrent = nullptr;
    FCurrentLine = nullptr;
    FCurrentIndexes = nullptr;
    FCurrentHierarchyLabel.clear();
    FCurrentLineSize = 0;
    // Cancelling ends the file as if it had no more lines.
    if (!FOpened || ProgressStatus.Cancelled)
        return false;
    // The position is taken before the read, so it is where this line starts.
    FLinePos = FReader->FilePos();
    try {
        if (!FReader->ReadLineInto(FLine))
            return false;
    } catch (const ETextLineTooLong&) {
        // FLineNo + 1 because the counter has not yet been advanced for this line.
        throw EInOutError("Line " + std::to_string(FLineNo + 1) + " of \"" + FFileName +
                          "\" is longer than " + std::to_string(MaxLineLength) +
                          " bytes; longer lines cannot be validated.");
    }
    FCurrentLineSize = static_cast<std::int32_t>(FLine.size());
    ++FLineNo;
    FTotalBytes += static_cast<std::int64_t>(FLine.size());
    // Mode 2 files every line, and mode 1 every line after the first, under the first top-level
    // type without testing any rule. File is not called, so no index row, hierarchy label or run
    // is recorded. With no types the line stays unidentified and is not recorded.
    if (IdentificationMode == 2 || (IdentificationMode == 1 && FLineNo > 1)) {
        if (!FTop.empty()) {
            FIdentified = true;
            FCurrent = FTop.front();
            FCurrentLine = FCurrent->LineDataset.get();
            FCurrentLine->LineNo = FLineNo;
            FCurrentLine->TakeLine(FLine);
        }
        return true;
    }
    if (Search())
        File(FPath.back());
    // The path is cleared so the next line is searched from the top-level types.
    if (!FIdentified) {
        FPath.clear();
        FCurrentLineSize = 0;
        RecordUnidentified();
    }
    return true;
}

void TRawFileProcessor::Close() {
    if (!FDrivenByValidator)
        ProgressStatus.UpdateProgress(
            WithoutFolder(FFileName) + " - " + std::to_string(FLineNo) + " Total Line(s)", 0);
    // A cancelled pass gets no digest; only a reader still open is asked for one.
    if (ProgressStatus.Cancelled) {
        Log(InfoFlags, "Operation cancelled by user");
    } else if (FReader && FReader->IsOpen()) {
        try {
            FDigest = std::make_unique<TContentDigest>(FReader->FinishDigest());
        } catch (const EInOutError&) {
            FDigest.reset(); // a file that cannot be read to its end has no digest
        }
    }
    // The reader is released here; the pooled file stays in FPooled.
    FReader.reset();
    FOpened = false;
}

// ---- TRawAllFilesProcessor ----

TRawAllFilesProcessor::TRawAllFilesProcessor() = default;

TRawAllFilesProcessor::~TRawAllFilesProcessor() = default;

// The raw-data object that ProvideRawData fills.
std::unique_ptr<TRawData> TRawAllFilesProcessor::CreateRawData() {
    return std::make_unique<TRawData>();
}

// The builder StartScan creates when BuildIndexes is set.
std::unique_ptr<TRawDataIndexBuilder> TRawAllFilesProcessor::CreateIndexBuilder() {
    return std::make_unique<TRawDataIndexBuilder>();
}

// Everything from a previous scan is reset, and a new unidentified-lines table is created each
// time.
void TRawAllFilesProcessor::StartScan(const TRawRecordSpecs& RecordSpecs,
                                      const std::vector<std::string>& FileNames, bool DrivenByValidator) {
    FIndexBuilder.reset();
    FFileProcessor.reset();
    FFinished = false;
    FRecordSpecs = &RecordSpecs;
    FFileNames = FileNames;
    FDrivenByValidator = DrivenByValidator;
    FLastPercent = -1;
    FLinesRead = 0;
    FUnidentifiedLines = DatasetUtils::CreateLineIndexTable(false, FileIndexesOnDisk);
    FMaxUnidentifiedLineLength = 0;
    FDigests.clear();
    if (!DrivenByValidator)
        ProgressStatus.SetProgressMessage("@NewTitle=Scanning file...");
    // Several files must match the record types one to one (three types take one file or three); a
    // single file may hold every type.
    if (FFileNames.size() > 1 && static_cast<int>(FFileNames.size()) != RecordSpecs.GetCount())
        throw Exception("If multiple files are supplied, it must be one file per record type");
    FBytesDone = 0;
    FTotalBytes = 0;
    // Every file is checked before any is read, and their sizes are summed as the base of the
    // progress percentage.
    for (const std::string& Name : FFileNames) {
        FilesAndFolderUtils::CheckReadableFile(Name);
        FTotalBytes += FilesAndFolderUtils::GetFileSize(Name);
    }
    // Without BuildIndexes there is no builder, and ProvideRawData raises.
    if (BuildIndexes) {
        FIndexBuilder = CreateIndexBuilder();
        FIndexBuilder->LineIndexesOnDisk = FileIndexesOnDisk;
        FIndexBuilder->FieldIndexesOnDisk = RawDatasetIndexesOnDisk;
        FIndexBuilder->HierarchyOnDisk = HierarchyIndexOnDisk;
        FIndexBuilder->BuildHierarchyIndex = BuildHierarchyIndex;
        FIndexBuilder->PrepareIndexes(RecordSpecs, FFileNames);
    }
    FStartTime = std::chrono::steady_clock::now();
    FCurrentFileIndex = 0;
    // The first file is opened at once so NextLine can read. With no files there is no processor
    // and NextLine returns false.
    if (!FFileNames.empty())
        OpenFileProcessor();
}

// Settings are copied before Open, which gives the reader MaxLineLength.
void TRawAllFilesProcessor::OpenFileProcessor() {
    FFileProcessor =
        std::make_unique<TRawFileProcessor>(FFileNames[FCurrentFileIndex], *FRecordSpecs, FIndexBuilder.get(),
                                            FUnidentifiedLines.get(), FDrivenByValidator);
    FFileProcessor->IdentificationMode = IdentificationMode;
    FFileProcessor->StrictIdentification = StrictIdentification;
    FFileProcessor->BuildHierarchyIndex = BuildHierarchyIndex;
    FFileProcessor->MaxLineLength = MaxLineLength;
    FFileProcessor->Open();
}

void TRawAllFilesProcessor::CloseFileProcessor() {
    FFileProcessor->Close();
    FMaxUnidentifiedLineLength =
        std::max(FMaxUnidentifiedLineLength, FFileProcessor->MaxUnidentifiedLineLength());
    FBytesDone += FFileProcessor->TotalBytes();
    // FDigests is indexed by file; a file without a digest keeps a null entry.
    if (FDigests.size() <= FCurrentFileIndex)
        FDigests.resize(FCurrentFileIndex + 1);
    if (const TContentDigest* Digest = FFileProcessor->Digest())
        FDigests[FCurrentFileIndex] = std::make_unique<TContentDigest>(*Digest);
    FFileProcessor.reset();
    // The finished file's bytes have moved into FBytesDone, so progress continues from there with
    // the next file.
    ++FCurrentFileIndex;
}

// Current-line state is cleared first, so a false return leaves nothing of the previous line.
bool TRawAllFilesProcessor::NextLine() {
    FCurrentLine = nullptr;
    FCurrentRecordName.clear();
    FCurrentLineNo = -1;
    FCurrentHierarchyLabel.clear();
    FCurrentLineSize = 0;
    FCurrentIndexes = nullptr;
    if (!FFileProcessor)
        return false;
    bool Read = FFileProcessor->NextLine();
    // Files that end at once, e.g. empty files, are closed in turn until one yields a line or none
    // remain.
    while (!Read) {
        CloseFileProcessor();
        if (FCurrentFileIndex >= FFileNames.size())
            return false;
        OpenFileProcessor();
        Read = FFileProcessor->NextLine();
    }
    ++FLinesRead;
    TRawFileProcessor& P = *FFileProcessor;
    if (!FDrivenByValidator) {
        // An empty submission (total size 0) shows as complete.
        int Percent = FTotalBytes > 0
                          ? static_cast<int>(std::lround(static_cast<double>(FBytesDone + P.TotalBytes()) /
                                                         static_cast<double>(FTotalBytes) * 100.0))
                          : 100;
        // E.g. 250 bytes in earlier files plus 125 in this one, of 1000, gives 37.5, which is
        // rounded to 38. The progress text is updated only when the percentage changes.
        if (Percent != FLastPercent) {
            FLastPercent = Percent;
            ProgressStatus.UpdateProgress(WithoutFolder(P.FileName()) + " - " + std::to_string(P.LineNo()) +
                                              " Line(s)",
                                          static_cast<float>(Percent));
        }
    }
    // The current line's state is copied from the processor, so callers read it from here
    // whichever file it came from.
    if (P.Identified()) {
        FCurrentLine = P.CurrentLine();
        FCurrentRecordName = P.CurrentRecordName();
        FCurrentLineNo = P.LineNo();
        FCurrentHierarchyLabel = P.CurrentHierarchyLabel();
        FCurrentLineSize = P.CurrentLineSize();
        FCurrentIndexes = P.CurrentIndexes();
    } else {
        // The line's text is logged only for a log that writes; the message bank gets its message
        // for each unidentified line.
        if (AbstractLog && AbstractLog->Logging())
            Log({lfError, lfIgnoreBuffering}, "Input line no. " + std::to_string(P.LineNo()) +
                                                  " not identified (len=" + std::to_string(P.Line().size()) +
                                                  ") : \"" + std::string(P.Line()) + "\"");
        ProcessingMessageBank.AddMessage("One or more input lines were not recognised.",
                                         "After Processing - Lines not recognised");
    }
    return true;
}

// The scan may be finished before the lines run out, so an open file is closed here and gets its
// digest.
void TRawAllFilesProcessor::FinishScan() {
    if (FFileProcessor)
        CloseFileProcessor();
    if (!FDrivenByValidator) {
        ProgressStatus.EndProgress();
        // The identification rules are listed only when some line was not identified.
        if (FUnidentifiedLines && FUnidentifiedLines->StoredRowCount() > 0 && AbstractLog && FRecordSpecs) {
            Log(InfoFlags, "");
            Log(InfoFlags, "Record identification rules:");
            TStringList All = FRecordSpecs->GetAllRecordSpecsList();
            for (int I = 0; I < All.Count(); ++I) {
                const auto* Spec = All.Objects<TRawRecordSpec>(I);
                Log(InfoFlags, std::to_string(I + 1) + ") " + Spec->Name + ":");
                if (Spec->RuleLines.Count() == 0)
                    Log(InfoFlags, "(no rule)");
                for (int L = 0; L < Spec->RuleLines.Count(); ++L)
                    Log(InfoFlags, Spec->RuleLines[L]);
                Log(InfoFlags, "");
            }
            Log(InfoFlags, "");
        }
        // The count sums the records of every index set.
        std::int64_t Found = 0;
        if (FIndexBuilder)
            for (int I = 0; I < FIndexBuilder->GetCount(); ++I)
                Found += FIndexBuilder->GetIndexes(I)->RecordCount();
        ProgressStatus.SetStatusText(std::to_string(Found) + " records found.");
        if (AbstractLog) {
            auto Seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - FStartTime).count();
            // E.g. 125.4 seconds gives 2 minutes and, rounded, 5 seconds.
            auto Minutes = static_cast<long long>(Seconds / 60);
            Log(InfoFlags,
                "Scanning completed in " + std::to_string(Minutes) + " minutes, " +
                    std::to_string(std::llround(Seconds - static_cast<double>(Minutes) * 60)) + " seconds",
                2);
            if (FIndexBuilder) {
                // With one file (or none) all counts fall under that file, and a count of 0 writes
                // no digits. With several, each index set names its own file.
                if (FFileNames.size() < 2) {
                    Log(InfoFlags, "Summary of Records Found in");
                    Log(InfoFlags, FFileNames.empty() ? std::string() : FFileNames.front());
                    for (int I = 0; I < FIndexBuilder->GetCount(); ++I) {
                        TRawDatasetIndexes* Indexes = FIndexBuilder->GetIndexes(I);
                        Log(InfoFlags, OptionalDigits(Indexes->RecordCount()) + " \"" +
                                           Indexes->RecordName() + "\" records found");
                    }
                } else {
                    Log(InfoFlags, "Summary of Records Found");
                    for (int I = 0; I < FIndexBuilder->GetCount(); ++I) {
                        TRawDatasetIndexes* Indexes = FIndexBuilder->GetIndexes(I);
                        Log(InfoFlags, std::to_string(Indexes->RecordCount()) + " \"" +
                                           Indexes->RecordName() + "\" records found in");
                        Log(InfoFlags, Indexes->FileName);
                        Log(InfoFlags, "");
                    }
                }
            }
        }
    }
    // FFinished is set before the notification, so a handler that calls ProvideRawData gets built
    // data.
    FFinished = true;
    OnFinished.Notify(this);
}

std::unique_ptr<TRawData> TRawAllFilesProcessor::ProvideRawData() {
    if (!FIndexBuilder)
        throw Exception("Cannot provide a TRawData object as indexes have not been built!");
    std::unique_ptr<TRawData> RawData = CreateRawData();
    RawData->SetLineIndexesOnDisk(FileIndexesOnDisk);
    RawData->SetIndexesOnDisk(RawDatasetIndexesOnDisk);
    if (!FFinished) {
        // The pass is still going (the validator drives it): the tables are still being filled and stay
        // with the builder; whoever asks for a dataset now is told it is not loaded.
        RawData->SetScanUnfinished(true);
        return RawData;
    }
    // Building hands over the tables the builder filled during the scan.
    RawData->Build(*FRecordSpecs, *FIndexBuilder);
    return RawData;
}

// After this FUnidentifiedLines is null until the next StartScan creates a new table.
std::unique_ptr<TMemTable> TRawAllFilesProcessor::DetachUnidentifiedLines() {
    return std::move(FUnidentifiedLines);
}

// Empty between files and after the scan, when no processor is open.
std::string TRawAllFilesProcessor::GetCurrentFileName() const {
    return FFileProcessor ? FFileProcessor->FileName() : std::string();
}
