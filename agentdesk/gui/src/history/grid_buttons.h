// The buttons inside the history grids' cells ("T", "M", "X", "I"/"O", "수신거부"),
// painted by a delegate instead of one widget per cell, so that a grid of thousands of
// rows stays as light as its text. A cell carries its button in two item roles: where it
// sits (filling the cell, or small at its right end beside the cell's text) and its
// caption. A left click released on a button reports the cell.
#pragma once

#include <QStyledItemDelegate>

namespace agentdesk {

enum class GridButton { None = 0, Fill = 1, RightEnd = 2 };

inline constexpr int kGridButtonRole = Qt::UserRole + 1;         // GridButton as int
inline constexpr int kGridButtonCaptionRole = Qt::UserRole + 2;  // QString

class GridButtonDelegate final : public QStyledItemDelegate {
  Q_OBJECT

 public:
  explicit GridButtonDelegate(QObject* parent = nullptr) : QStyledItemDelegate(parent) {}

  // Large-result mode: the "T" and "M" buttons show their letters instead of icons.
  void setLettersOnly(bool on) { lettersOnly_ = on; }
  bool lettersOnly() const { return lettersOnly_; }

  // Where the cell's button lies within the cell's rectangle (empty when it has none).
  static QRect buttonRect(const QRect& cell, const QModelIndex& index);

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;

 signals:
  void clicked(int row, int column);

 protected:
  bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

 private:
  bool lettersOnly_ = false;
};

}  // namespace agentdesk
