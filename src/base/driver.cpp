#include "base/driver.h"

#include <cstring>

#include "base/cformat.h"

namespace velquar {

namespace {
constexpr int STATUS_WIDTH = 80;
}

int Driver::report_error(const std::string& message, int fatal) {
  if (status_line_shown) screen_stream.put('\n');
  screen_message("ERROR", message);
  screen_stream.flush();
  output_target().print("ERROR: %s\n", message.c_str());
  output_target().flush();
  if (fatal == FATAL) {
    screen_stream.print("Stopping.\n");
    screen_stream.flush();
    output_target().print("Stopping.\n");
    output_target().flush();
    throw Fatal(message);
  }
  return OK;
}

void Driver::input_error(const std::string& message) {
  report_error(message, NONFATAL);
  ++input_error_count;
}

void Driver::screen_message(const char* kind, const std::string& message) {
  std::string hint = hint_.empty() ? "" : " (did you mean " + hint_ + "?)";
  hint_.clear();
  if (keep_messages) messages.push_back({std::strcmp(kind, "ERROR") == 0, message, location});
  screen_stream.print("%s%s%s: %s%s\n", location.c_str(), location.empty() ? "" : ": ", kind, message.c_str(),
                      hint.c_str());
}

int Driver::report_warning(const std::string& message) {
  if (settings_.knob.logfile) {
    log_target().print("WARNING: %s\n", message.c_str());
    log_target().flush();
  }
  if ((calc_state == STATE_TRANSPORT && !settings_.transport_warnings) ||
      (calc_state == STATE_ADVECTION && !settings_.advection_warnings)) {
    hint_.clear();
    return OK;
  }
  if (status_line_shown) screen_stream.put('\n');
  screen_message("WARNING", message);
  screen_stream.flush();
  output_target().print("WARNING: %s\n", message.c_str());
  output_target().flush();
  return OK;
}

void Driver::write_output(std::string_view text) { output_target().write(text); }

void Driver::write_log(std::string_view text) { log_target().write(text); }

void write_backspaces(Stream& stream, int n) {
  for (int i = 0; i < n; ++i) stream.put('\b');
}

void Driver::show_status(int count, const char* text) {
  if (!settings_.print.status) return;
  std::string sim_text = c_format("Simulation %d.", simulation_number);
  std::string state_text = " ";
  const char* spinner = " ";
  if (calc_state == STATE_START) {
    screen_stream.print("\n%-80s", "Initializing...");
    status_line_shown = true;
    screen_stream.flush();
    return;
  }
  if (text == nullptr) {
    // The screen only: the output files never depend on the clock.
    constexpr auto STATUS_INTERVAL = std::chrono::milliseconds(100);
    const auto now = std::chrono::steady_clock::now();
    if (status_drawn_once_ && now - status_drawn_ < STATUS_INTERVAL) return;
    status_drawn_ = now;
    status_drawn_once_ = true;
  }
  if (text != nullptr) {
    if (status_line_shown) write_backspaces(screen_stream, STATUS_WIDTH);
    else status_line_shown = true;
    write_backspaces(screen_stream, STATUS_WIDTH);
    screen_stream.print("%-79s", text);
    screen_stream.flush();
    return;
  }
  switch (calc_state) {
    case STATE_INITIAL_SOLUTION:
      state_text = c_format("Initial solution %d.", status.entity_number);
      break;
    case STATE_INITIAL_EXCHANGE:
      state_text = c_format("Initial exchange %d.", status.entity_number);
      break;
    case STATE_INITIAL_SURFACE:
      state_text = c_format("Initial surface %d.", status.entity_number);
      break;
    case STATE_REACTION:
      state_text = c_format(status.kinetics ? "Kinetic step %d." : "Reaction step %d.",
                            status.reaction_step);
      break;
    case STATE_INVERSE:
      state_text = c_format("Inverse %d. Models = %d.", status.inverse_number, count);
      break;
    case STATE_ADVECTION: {
      static constexpr const char* spin[] = {"/", "-", "\\"};
      state_text = c_format("Advection, shift %d.", status.shift);
      spinner = spin[spinner_];
      spinner_ = (spinner_ + 1) % 3;
      break;
    }
    case STATE_TRANSPORT:
      return;
    default:
      break;
  }
  if (status_line_shown) write_backspaces(screen_stream, STATUS_WIDTH);
  else status_line_shown = true;
  write_backspaces(screen_stream, STATUS_WIDTH);
  if (status.kinetics) {
    screen_stream.print("%-15s%-27s%37s", sim_text.c_str(), state_text.c_str(), " ");
  } else {
    screen_stream.print("%-15s%-27s%1s%36s", sim_text.c_str(), state_text.c_str(), spinner, " ");
  }
  screen_stream.flush();
}

void Driver::print_heading(const std::string& text, bool dashes) {
  if (!settings_.print.headings) return;
  std::string out;
  if (dashes) {
    std::string line(text.size(), '-');
    out = line + "\n" + text + "\n" + line + "\n\n";
  } else {
    out = text + "\n\n";
  }
  output_stream.write(out);
  if (settings_.knob.logfile) log_stream.write(out);
}

void Driver::write_centered_title(const std::string& text) {
  constexpr size_t width = 79;
  if (text.size() >= width) {
    output_stream.write(std::string_view(text).substr(0, width));
  } else {
    size_t before = (width - text.size()) / 2;
    size_t after = width - text.size() - before;
    output_stream.write(std::string(before, '-') + text + std::string(after, '-'));
  }
  output_stream.write("\n\n");
}

}  // namespace velquar
