// SPDX-License-Identifier: BSD-3-Clause
// Command-line arguments of the vellamor subcommands: options in the forms
// "--name value", "--name=value" and "-x value", flags, positional
// arguments, and "--" ending the options.
#ifndef VELLAMOR_TOOLS_VELLAMOR_ARGUMENTS_H
#define VELLAMOR_TOOLS_VELLAMOR_ARGUMENTS_H

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vellamor::cli {

struct Option {
  std::string_view name;   // "--tcon"
  std::string_view alias;  // "-o", or empty
  bool takesValue = false;
  bool repeatable = false;  // may be given more than once; values() keeps them in order
};

class Arguments {
 public:
  std::vector<std::string> positional;

  bool has(std::string_view name) const { return options_.find(name) != options_.end(); }
  // The option's value (the first, for a repeatable one).
  std::optional<std::string> value(std::string_view name) const {
    const auto found = options_.find(name);
    if (found == options_.end()) return std::nullopt;
    return found->second.front();
  }
  // Every value of the option, in the order given.
  std::vector<std::string> values(std::string_view name) const {
    const auto found = options_.find(name);
    return found == options_.end() ? std::vector<std::string>{} : found->second;
  }
  void add(std::string_view name, std::string value) {
    auto found = options_.find(name);
    if (found == options_.end()) found = options_.emplace(std::string(name), std::vector<std::string>{}).first;
    found->second.push_back(std::move(value));
  }

 private:
  std::map<std::string, std::vector<std::string>, std::less<>> options_;  // by Option::name; flags hold ""
};

struct ParsedArguments {
  std::optional<Arguments> arguments;  // none on a mistake
  std::string error;                   // the mistake, for the user
};

// An option not in options, one given twice (unless repeatable), or an
// option that takes a value at the end of the arguments is a mistake. A lone
// "-" is positional.
ParsedArguments parse_arguments(std::span<const std::string> args, std::span<const Option> options);

}  // namespace vellamor::cli

#endif  // VELLAMOR_TOOLS_VELLAMOR_ARGUMENTS_H
