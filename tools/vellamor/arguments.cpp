// The subcommands' argument reader (arguments.h): each argument taken in
// turn as an option of the subcommand's table, its value, a flag or a
// positional argument, until "--" ends the options.
#include "arguments.h"

namespace vellamor::cli {

ParsedArguments parse_arguments(std::span<const std::string> args, std::span<const Option> options) {
  ParsedArguments result;
  Arguments parsed;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (optionsEnded || arg.size() < 2 || arg.front() != '-') {
      parsed.positional.emplace_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    const std::size_t equals = arg.starts_with("--") ? arg.find('=') : std::string_view::npos;
    const std::string_view name = arg.substr(0, equals);
    const Option* known = nullptr;
    for (const auto& option : options) {
      if (name == option.name || (!option.alias.empty() && name == option.alias)) known = &option;
    }
    if (known == nullptr) {
      result.error = "unknown option '" + std::string(name) + "'";
      return result;
    }
    if (parsed.has(known->name) && !known->repeatable) {
      result.error = "option '" + std::string(known->name) + "' given twice";
      return result;
    }
    if (!known->takesValue) {
      if (equals != std::string_view::npos) {
        result.error = "option '" + std::string(known->name) + "' takes no value";
        return result;
      }
      parsed.add(known->name, "");
      continue;
    }
    if (equals != std::string_view::npos) {
      parsed.add(known->name, std::string(arg.substr(equals + 1)));
    } else if (i + 1 < args.size()) {
      parsed.add(known->name, args[++i]);
    } else {
      result.error = "option '" + std::string(known->name) + "' needs a value";
      return result;
    }
  }
  result.arguments = std::move(parsed);
  return result;
}

}  // namespace vellamor::cli
