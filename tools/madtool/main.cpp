#include <iostream>
#include <string>
#include <vector>

#include "MadTool.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::ios::sync_with_stdio(false);
  return orbel::RunMadTool(args, std::cout, std::cerr);
}
