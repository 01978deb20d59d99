#pragma once
// The property grid: a two-column list (name, value) of items in expandable groups, with
// in-place editors, option lists, spin ranges, colour and folder items, a button in the value
// column, and a description area under the list for the selected item.
//
// Items are plain objects owned by the grid (top-level items) or by their parent item
// (sub-items); callers keep raw pointers to the items they added, valid until RemoveAll,
// DeleteProperty or the grid's destruction. Only the user's edits are announced, through
// CMFCPropertyGridCtrl::PropertyChanged; SetValue and the other setters never announce.
//
// Coordinates passed to the item hooks (clicks, drawing rectangles) are those of the grid's
// list surface, CMFCPropertyGridCtrl::viewport().
#include "platform/ui/propertygridcolorproperty.h"
#include "platform/ui/propertygridctrl.h"
#include "platform/ui/propertygridfileproperty.h"
#include "platform/ui/propertygridproperty.h"
