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
};

class Arguments {
 public:
  std::vector<std::string> positional;

  bool has(std::string_view name) const { return options_.find(name) != options_.end(); }
  std::optional<std::string> value(std::string_view name) const {
    const auto found = options_.find(name);
    if (found == options_.end()) return std::nullopt;
    return found->second;
  }
  void set(std::string_view name, std::string value) { options_.insert_or_assign(std::string(name), std::move(value)); }

 private:
  std::map<std::string, std::string, std::less<>> options_;  // by Option::name; flags hold ""
};

struct ParsedArguments {
  std::optional<Arguments> arguments;  // none on a mistake
  std::string error;                   // the mistake, for the user
};

// An option not in options, one given twice, or an option that takes a
// value at the end of the arguments is a mistake. A lone "-" is positional.
ParsedArguments parse_arguments(std::span<const std::string> args, std::span<const Option> options);

}  // namespace vellamor::cli

#endif  // VELLAMOR_TOOLS_VELLAMOR_ARGUMENTS_H
