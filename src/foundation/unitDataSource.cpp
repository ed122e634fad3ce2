// Data sources and data links.
#include "foundation/unitDataSource.h"

#include "common/Exceptions.h"
#include "foundation/unitDataset.h"

#include <algorithm>

TDataSource::TDataSource(TDataset* DataSet) {
    SetDataSet(DataSet);
}

// The source leaves its dataset before the links are told, so the dataset never reaches a source
// that is being destroyed; the links are walked over a copy because their ActiveChanged handlers
// run inside the loop.
TDataSource::~TDataSource() {
    if (FDataSet)
        std::erase(FDataSet->FDataSources, this);
    FDataSet = nullptr;
    // SourceGone only clears the link's pointer, so a link destroyed later does not erase itself
    // from this dying source.
    for (TDataLink* Link : std::vector<TDataLink*>(FLinks))
        Link->SourceGone();
}

void TDataSource::SetDataSet(TDataset* DataSet) {
    if (DataSet == FDataSet)
        return;
    // A dataset that follows this source, directly or through other sources, cannot be its dataset.
    for (const TDataset* D = DataSet; D;) {
        // The walk goes from the new dataset to the source it follows, then to that source's
        // dataset, and so on; it ends at a dataset that follows no source or a source that has no
        // dataset.
        const TDataSource* Followed = D->DataSource();
        if (!Followed)
            break;
        if (Followed == this)
            throw EDatabaseError("Circular datalinks are not allowed");
        D = Followed->DataSet();
    }
    // The check above throws before anything changes, so a refused call leaves the source on its
    // old dataset.
    if (FDataSet)
        std::erase(FDataSet->FDataSources, this);
    FDataSet = DataSet;
    if (FDataSet)
        FDataSet->FDataSources.push_back(this);
    // The new dataset may be open or closed, so every link reads its Active state again.
    ActiveChanged();
}

void TDataSource::SetEnabled(bool Value) {
    if (Value == FEnabled)
        return;
    FEnabled = Value;
    ActiveChanged();
}

void TDataSource::ActiveChanged() {
    // A link may leave the source while it is told.
    for (TDataLink* Link : std::vector<TDataLink*>(FLinks))
        if (std::find(FLinks.begin(), FLinks.end(), Link) != FLinks.end())
            Link->UpdateActive();
}

void TDataSource::RecordChanged() {
    // A disabled source passes no record changes, and its links are inactive anyway because
    // UpdateActive requires Enabled.
    if (!FEnabled)
        return;
    for (TDataLink* Link : std::vector<TDataLink*>(FLinks))
        if (Link->Active() && std::find(FLinks.begin(), FLinks.end(), Link) != FLinks.end())
            Link->RecordChanged();
}

TDataLink::~TDataLink() {
    if (FSource)
        std::erase(FSource->FLinks, this);
}

void TDataLink::SetDataSource(TDataSource* Source) {
    if (Source == FSource)
        return;
    if (FSource)
        std::erase(FSource->FLinks, this);
    FSource = Source;
    if (FSource)
        FSource->FLinks.push_back(this);
    UpdateActive();
}

void TDataLink::UpdateActive() {
    // A link is active only when it has a source, the source is enabled, and the source has a
    // dataset that is open.
    const bool Now = FSource && FSource->Enabled() && FSource->DataSet() && FSource->DataSet()->Active();
    if (Now == FActive)
        return;
    FActive = Now;
    ActiveChanged();
}

void TDataLink::SourceGone() {
    // The link is not erased from the source's list here, because the source is iterating a copy
    // of that list while it is destroyed.
    FSource = nullptr;
    UpdateActive();
}
