// SPDX-License-Identifier: BSD-3-Clause
// The subcommands' argument reader (arguments.h) on CLI11: the option table
// becomes a CLI11 app, which splits "--name value", "--name=value", "-x
// value", flags, positional arguments and "--"; what it refuses or leaves
// over is told in the command's own words ("unknown option '--frm'").
#include "arguments.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <deque>
#include <iterator>

namespace vellamor::cli {
namespace {

// The option a CLI11 message is about: it begins with one of the option's
// names, with or without its dashes ("--tcon: 1 required TEXT missing",
// "json was given a disallowed flag override").
const Option* option_of_message(std::string_view message, std::span<const Option> options) {
  for (const auto& option : options) {
    for (std::string_view name : {option.name, option.alias}) {
      if (name.empty()) continue;
      const std::string_view bare = name.substr(name.find_first_not_of('-'));
      for (const std::string_view form : {name, bare}) {
        if (message.starts_with(form) && message.size() > form.size() &&
            (message[form.size()] == ':' || message[form.size()] == ' ')) {
          return &option;
        }
      }
    }
  }
  return nullptr;
}

}  // namespace

ParsedArguments parse_arguments(std::span<const std::string> args, std::span<const Option> options) {
  ParsedArguments result;
  CLI::App app;
  app.set_help_flag();                          // --help is an option of the table, with the command's own help
  app.allow_extras(true);                       // unknown options are reported below, in the command's words
  std::deque<std::vector<std::string>> values;  // one per option, kept in place for CLI11
  std::vector<std::pair<const Option*, CLI::Option*>> added;
  for (const auto& option : options) {
    std::string names(option.name);
    if (!option.alias.empty()) names = std::string(option.alias) + "," + names;
    CLI::Option* added_option = nullptr;
    if (option.takesValue) {
      added_option = app.add_option(names, values.emplace_back())
                         ->allow_extra_args(false)
                         ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    } else {
      added_option = app.add_flag(names)->disable_flag_override();
    }
    added.emplace_back(&option, added_option);
  }
  std::vector<std::string> positional;
  app.add_option("positional", positional);

  // CLI11 takes the options before the first "--"; everything after it is
  // positional. A word before it that begins with "-" and is no option
  // CLI11 knows ("-5", "---json") is an unknown option too, as it would be
  // a mistyped one.
  const auto optionsEnd = std::find(args.begin(), args.end(), "--");
  // "--eop=" gives no value; CLI11 would take the next argument for it.
  for (auto arg = args.begin(); arg != optionsEnd; ++arg) {
    if (!arg->starts_with("--") || !arg->ends_with('=')) continue;
    const std::string_view name(arg->data(), arg->size() - 1);
    if (std::any_of(options.begin(), options.end(),
                    [name](const Option& o) { return o.takesValue && o.name == name; })) {
      result.error = "option '" + std::string(name) + "' needs a value";
      return result;
    }
  }
  std::vector<std::string> reversed(std::make_reverse_iterator(optionsEnd),
                                    args.rend());  // CLI11 reads from the back
  try {
    app.parse(reversed);
  } catch (const CLI::ParseError& error) {
    const std::string_view message = error.what();
    const Option* option = option_of_message(message, options);
    const std::string name = option ? std::string(option->name) : std::string();
    if (option && message.find("flag override") != std::string_view::npos) {
      result.error = "option '" + name + "' takes no value";
    } else if (option && message.find("missing") != std::string_view::npos) {
      result.error = "option '" + name + "' needs a value";
    } else {
      result.error = std::string(message);
    }
    return result;
  }
  std::vector<std::string> unknown = app.remaining();
  std::copy_if(positional.begin(), positional.end(), std::back_inserter(unknown),
               [](const std::string& word) { return word.size() >= 2 && word.front() == '-'; });
  if (!unknown.empty()) {
    // The first in the order given.
    const auto first = std::find_first_of(args.begin(), optionsEnd, unknown.begin(), unknown.end());
    std::string_view shown = first != optionsEnd ? *first : unknown.front();
    if (shown.starts_with("--")) shown = shown.substr(0, shown.find('='));  // "--frm=tai" names --frm
    result.error = "unknown option '" + std::string(shown) + "'";
    return result;
  }
  if (optionsEnd != args.end()) positional.insert(positional.end(), optionsEnd + 1, args.end());

  Arguments parsed;
  parsed.positional = std::move(positional);
  std::size_t valueIndex = 0;
  for (const auto& [option, added_option] : added) {
    const std::size_t given = added_option->count();
    if (given > 1 && !option->repeatable) {
      result.error = "option '" + std::string(option->name) + "' given twice";
      return result;
    }
    if (option->takesValue) {
      for (std::string& value : values[valueIndex++]) parsed.add(option->name, std::move(value));
    } else if (given > 0) {
      parsed.add(option->name, "");
    }
  }
  result.arguments = std::move(parsed);
  return result;
}

}  // namespace vellamor::cli
