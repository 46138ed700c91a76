// SPDX-License-Identifier: BSD-3-Clause
// The vellamor command; everything but the process lives in cli.cpp.
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "cli.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  vellamor::cli::Environment environment;
  environment.in = &std::cin;
  environment.stderrIsTerminal = isatty(STDERR_FILENO) == 1;
  const int status = vellamor::cli::run(args, std::cout, std::cerr, environment);
  std::cout.flush();
  return std::cout ? status : vellamor::cli::kExitUsage;
}
