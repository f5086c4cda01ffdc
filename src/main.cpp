#include <new>

#include "app/run_control.h"
#include "fileio/failure.h"
#include "platform/host_process.h"

int main(int argc, char** argv) {
  ravlo::HostPrepareProcess();
  // A text grows with what is read (a file without CR LF line ends is one line): when memory
  // runs out, the run ends with its failure report instead of an abort.
  std::set_new_handler([] { ravlo::FailRun(ravlo::FailureCode::OutOfStringSpace); });
  ravlo::Main(argc, argv);
}
