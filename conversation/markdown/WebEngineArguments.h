#pragma once

#include <string>
#include <vector>

namespace morlane {

// Command-line switches for the web engine. It reads them from the
// application's own arguments, and only those after --webEngineArgs, so they
// must be in argv before QApplication is built.
//
// Every reply view shows the same page from the program's resources, yet
// the engine gives each new page a renderer process of its own: a spare
// view kept after tabs have closed, or a second reply on screen, would cost
// a renderer each. Limited to one renderer, pages of the same profile and
// page share one; pages of another profile (the web chat's) still get their
// own, as the limit never puts two profiles into one process.
std::vector<std::string> webEngineApplicationArguments();

// The program's arguments with the web engine's switches after them, for
// the application object, which keeps referring to them: this must outlive
// it.
class ArgumentsWithWebEngineSwitches {
public:
    ArgumentsWithWebEngineSwitches(int argc, char** argv);
    ArgumentsWithWebEngineSwitches(const ArgumentsWithWebEngineSwitches&) = delete;
    ArgumentsWithWebEngineSwitches& operator=(const ArgumentsWithWebEngineSwitches&) = delete;

    int& argc() { return argc_; }
    char** argv() { return pointers_.data(); }

private:
    std::vector<std::string> switches_;
    std::vector<char*> pointers_;
    int argc_ = 0;
};

// The arguments as the user gave them: the application's list less the
// switches added for the web engine (a later start hands the rest over).
std::vector<std::string> withoutWebEngineSwitches(std::vector<std::string> arguments);

}  // namespace morlane
