#pragma once

#include <QStringList>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/RecordingToaster.h"
#include "tests/support/qt/DesktopTools.h"
