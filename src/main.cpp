#include <new>

#include "app/run_control.h"
#include "app/run_end.h"
#include "base/failure.h"
#include "base/failure_cause.h"

int main(int argc, char** argv) {
  ravlo::PrepareProcessForRun();
  // A text grows with what is read (a file without CR LF line ends is one line): when memory
  // runs out, the run ends with its failure report instead of an abort.
  std::set_new_handler([] {
    ravlo::NoteFailureCause("memory", "the system gives no more");
    ravlo::FailRun(ravlo::FailureCode::OutOfStringSpace);
  });
  // Every end of the run (EndRun, FailRun, a break) shows and closes what it needs, then exits.
  ravlo::SetRunEndHandler(&ravlo::FinishRunAndExit);
  ravlo::Main(argc, argv);
}
