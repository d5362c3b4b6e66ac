#pragma once

#include <QAbstractTableModel>

#include "presenters/grid_model.h"

// The download grid's rows as Qt's item views read them. It holds nothing of its own: every cell
// is read from the grid model when asked for, and the model's notifications become Qt's.
// A Bar column's display data is the row's percentage; kRowEndedRole and kProgressBusyRole
// (ui/progress_item.h) carry the row's end and its busy bar.
class GridTableModel final : public QAbstractTableModel, private GridListener {
public:
    GridTableModel(GridModel& grid, QObject* parent = nullptr);
    ~GridTableModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    GridModel& Grid() const { return m_grid; }

private:
    void OnRowInserting(int row) override;
    void OnRowInserted(int row) override;
    void OnRowRemoving(int row) override;
    void OnRowRemoved(int row) override;
    void OnRowChanged(int row) override;

    GridModel& m_grid;
};
