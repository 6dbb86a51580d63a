// The desktop program's entry: hands over to the run operation with the
// configuration of this build.
#include "corvexa/shell/app/shell_app.h"

int main(int argc, char** argv) {
  return corvexa::shell::runShell(corvexa::shell::ShellConfig::fromBuildSettings(), argc, argv);
}
