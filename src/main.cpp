#include "app/run_control.h"

int main(int argc, char** argv) {
  ravlo::Main(argc, argv);
}
