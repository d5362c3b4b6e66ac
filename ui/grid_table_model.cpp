/*
 * Adapts the grid model to Qt's table model. It listens to the grid for its whole life, reads each
 * cell from the grid on every call, and turns each pair of grid notifications into Qt's begin and
 * end calls, so views see row counts change at the right moment.
 */
#include "ui/grid_table_model.h"

#include "ui/progress_item.h"

GridTableModel::GridTableModel(GridModel& grid, QObject* parent)
    : QAbstractTableModel(parent), m_grid(grid) {
    m_grid.AddListener(this);
}

GridTableModel::~GridTableModel() {
    // Unregistering here keeps the grid from calling a destroyed model.
    m_grid.RemoveListener(this);
}

int GridTableModel::rowCount(const QModelIndex& parent) const {
    // A flat table: no cell has child rows.
    return parent.isValid() ? 0 : m_grid.RowCount();
}

int GridTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(GridColumns().size());
}

QVariant GridTableModel::data(const QModelIndex& index, int role) const {
    // Rejects indexes of other models or out of range, so Row and GridColumns get valid positions.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid)) return {};
    const GridRow& row = m_grid.Row(index.row());
    const GridColumn& column = GridColumns()[static_cast<std::size_t>(index.column())];
    switch (role) {
        case Qt::DisplayRole:
            // The Bar column returns the percent as a number, not the column's text.
            if (column.shape == CellShape::Bar) return row.percent;
            return QString::fromStdString(column.text(row));
        case kRowStateRole:
            return static_cast<int>(row.state);
        case kRowEndedRole:
            return row.ended;
        case kProgressBusyRole:
            // Busy is true only in a Bar column cell.
            return column.shape == CellShape::Bar && row.Busy();
        default:
            return {};
    }
}

QVariant GridTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Other orientations, roles and out-of-range sections take the base class's answer.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= static_cast<int>(GridColumns().size()))
        return QAbstractTableModel::headerData(section, orientation, role);
    const std::string_view heading = GridColumns()[static_cast<std::size_t>(section)].heading;
    return QString::fromUtf8(heading.data(), static_cast<qsizetype>(heading.size()));
}

Qt::ItemFlags GridTableModel::flags(const QModelIndex& index) const {
    // Read-only: the rows change only through the jobs and the row actions.
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

void GridTableModel::OnRowInserting(int row) {
    // Must run before the grid's row count grows, and OnRowInserted after, or views read a count
    // that does not match.
    beginInsertRows(QModelIndex(), row, row);
}

void GridTableModel::OnRowInserted(int) {
    endInsertRows();
}

void GridTableModel::OnRowRemoving(int row) {
    beginRemoveRows(QModelIndex(), row, row);
}

void GridTableModel::OnRowRemoved(int) {
    endRemoveRows();
}

void GridTableModel::OnRowChanged(int row) {
    // The whole row, first to last column, is reported changed.
    emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}
