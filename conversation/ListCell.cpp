#include "conversation/ListCell.h"

// The cell interface has signals: this unit gives moc its header.
