// The product layer's identification pass: raw data with line actions, and the action of the current line.
#pragma once

#include "rawdata/UnitRawDataValdrix.h"
#include "rawdata/unitRawFileProcessor.h"
#include "rules/unitValidateAction.h"

//! The identification pass of the system: its raw data is TRawDataValdrix and its indexes keep the action
//! the validator gives each line when it drives the pass.
class TRawAllFilesProcessorValdrix : public TRawAllFilesProcessor {
public:
    //! Hierarchy labels as the performance options say (never, in this system).
    TRawAllFilesProcessorValdrix();

    std::unique_ptr<TRawData> CreateRawData() override;
    std::unique_ptr<TRawDataIndexBuilder> CreateIndexBuilder() override;
    //! Stores Action for the current line in its record type's indexes; nothing without a current line.
    void SetCurrentLineAction(TValidateAction Action);
};
