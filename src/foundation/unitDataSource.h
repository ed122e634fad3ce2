// Data sources and data links: how one dataset follows the current record of another (master and detail).
#pragma once

#include <vector>

class TDataset;
class TDataLink;

//! Names a dataset for the links that follow it. Neither owns the other: a source and its dataset tell each
//! other when they go, and a source tells its links.
class TDataSource {
public:
    //! A source of DataSet (none when nullptr).
    explicit TDataSource(TDataset* DataSet = nullptr);
    //! Leaves the dataset and tells the links that the source is gone.
    ~TDataSource();
    TDataSource(const TDataSource&) = delete;
    TDataSource& operator=(const TDataSource&) = delete;

    //! The dataset; nullptr when none.
    TDataset* DataSet() const noexcept { return FDataSet; }
    //! Makes DataSet the source's dataset; the links follow the new one.
    void SetDataSet(TDataset* DataSet);
    //! False when the links are not to follow the dataset; true after creation.
    bool Enabled() const noexcept { return FEnabled; }
    //! Switches the links' following on or off.
    void SetEnabled(bool Value);

private:
    friend class TDataset;
    friend class TDataLink;

    //! The dataset was opened or closed (or the source changed): each link checks whether it is active.
    void ActiveChanged();
    //! The dataset's current record changed.
    void RecordChanged();

    TDataset* FDataSet = nullptr;
    bool FEnabled = true;
    std::vector<TDataLink*> FLinks;
};

//! Follows a data source: told when the source's dataset becomes usable or not, and when its current
//! record changes.
class TDataLink {
public:
    TDataLink() = default;
    //! Leaves the source.
    virtual ~TDataLink();
    TDataLink(const TDataLink&) = delete;
    TDataLink& operator=(const TDataLink&) = delete;

    //! The source followed; nullptr when none.
    TDataSource* DataSource() const noexcept { return FSource; }
    //! Follows Source (nullptr: none).
    void SetDataSource(TDataSource* Source);
    //! The source's dataset; nullptr when none.
    TDataset* DataSet() const noexcept { return FSource ? FSource->DataSet() : nullptr; }
    //! True while there is an enabled source whose dataset is open.
    bool Active() const noexcept { return FActive; }

protected:
    //! Active changed.
    virtual void ActiveChanged() {}
    //! The current record of the (active) source's dataset changed.
    virtual void RecordChanged() {}

private:
    friend class TDataSource;

    //! Reads Active again; ActiveChanged when it changed.
    void UpdateActive();
    //! The source is going: forgets it without telling it.
    void SourceGone();

    TDataSource* FSource = nullptr;
    bool FActive = false;
};
