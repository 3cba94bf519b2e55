#pragma once

class QListView;

namespace morlane {

class IconListModel;
class IconPixmaps;

// Makes `view` the icon picker's grid of `icons`: 30-point cells 10 apart,
// wrapping rows that scroll vertically, one selection at most.
void setUpIconGrid(QListView& view, IconListModel& icons, IconPixmaps& pixmaps);

}  // namespace morlane
