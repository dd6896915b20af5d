#include "corvctl/main_function.hpp"

int main(int argc, char** argv) { return cv::corvctl::run_main(argc, argv); }
