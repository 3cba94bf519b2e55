#pragma once

#include "store/Connection.h"

namespace morlane {

// The schema changes of the named migrations after table creation. Each runs
// inside its migration's transaction with foreign keys off.

// Old file: messages remember the font size they were shown in; rows
// already stored read 13.
void addMessageFontSize(Connection& connection);

// Old file: prompts gain a link to their tab icon. The icon rows are
// removed and every prompt is copied into a rebuilt table with no link.
void rebuildChatPromptTable(Connection& connection);

// Current file: the default icon's row, so that the default assistant, and
// with it a new user's first conversations, can be stored before the hosted
// backend's icon list has been downloaded. The list overwrites the row.
void seedDefaultTabIcon(Connection& connection);

// Current file: the indexes the history's pages walk: conversations by
// (created, id) newest first, and the messages and files of a page by their
// parent, so a page costs its own rows rather than a scan of every table.
void addHistoryIndexes(Connection& connection);

// Current file: replies remember that their stream ended in an error. Rows
// already stored read as complete replies.
void addMessageEndedByError(Connection& connection);

}  // namespace morlane
