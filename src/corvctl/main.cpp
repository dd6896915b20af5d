/*
 * Prepares the heap, then returns run_main's exit code as the process's.
 */
#include "corvctl/heap.hpp"
#include "corvctl/main_function.hpp"

int main(int argc, char** argv) {
  cv::corvctl::prepare_heap();
  return cv::corvctl::run_main(argc, argv);
}
