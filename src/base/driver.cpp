#include "base/driver.h"

#include <algorithm>
#include <cstring>

#include "base/cformat.h"

namespace velquar {

namespace {
// Columns of the progress line.
constexpr int STATUS_WIDTH = 79;
// A plain progress line (screen not a terminal) at most this often.
constexpr auto PLAIN_STATUS_INTERVAL = std::chrono::seconds(5);
// The progress line on a terminal at most this often: a run of many short
// calculations is not spent writing to the screen.
constexpr auto STATUS_INTERVAL = std::chrono::milliseconds(100);
}  // namespace

int Driver::report_error(const std::string& message, int fatal) {
  ++error_count;
  if (status_line_shown) screen_stream.put('\n');
  screen_message("ERROR", message);
  if (fatal != FATAL) redraw_status();
  screen_stream.flush();
  output_target().print("ERROR: %s\n", message.c_str());
  output_target().flush();
  if (fatal == FATAL) {
    status_line_shown = false;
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
  if (taken_as_error != nullptr && taken_as_error(message)) {
    ++strict_error_count;
    input_error(message);
    return OK;
  }
  if (settings_.knob.logfile) {
    log_target().print("WARNING: %s\n", message.c_str());
    log_target().flush();
  }
  if ((calc_state == STATE_TRANSPORT && !settings_.transport_warnings) ||
      (calc_state == STATE_ADVECTION && !settings_.advection_warnings)) {
    hint_.clear();
    return OK;
  }
  ++warning_count;
  if (status_line_shown) screen_stream.put('\n');
  screen_message("WARNING", message);
  redraw_status();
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

void Driver::draw_status(const std::string& line) {
  if (!screen_terminal) {
    const auto now = std::chrono::steady_clock::now();
    if (now - plain_drawn_ < PLAIN_STATUS_INTERVAL) return;
    plain_drawn_ = now;
    size_t end = line.find_last_not_of(' ');
    screen_stream.write(std::string_view(line).substr(0, end == std::string::npos ? 0 : end + 1));
    screen_stream.put('\n');
    screen_stream.flush();
    return;
  }
  // Back to the start of the line, the line, blanks over what is left of a
  // longer line drawn before.
  const size_t width = std::max({line.size(), status_text_.size(), static_cast<size_t>(STATUS_WIDTH)});
  if (status_line_shown) screen_stream.put('\r');
  screen_stream.write(line);
  screen_stream.write(std::string(width - line.size(), ' '));
  if (line.size() < status_text_.size()) {
    // The cursor stays where the line drawn ends, as a kinetic integration
    // writes its steps over the end of it.
    write_backspaces(screen_stream, static_cast<int>(width - std::max(line.size(), static_cast<size_t>(STATUS_WIDTH))));
  }
  status_text_ = line;
  status_line_shown = true;
  screen_stream.flush();
}

void Driver::redraw_status() {
  if (!screen_terminal || !status_line_shown || status_text_.empty()) return;
  screen_stream.write(status_text_);
  if (status_text_.size() < static_cast<size_t>(STATUS_WIDTH))
    screen_stream.write(std::string(static_cast<size_t>(STATUS_WIDTH) - status_text_.size(), ' '));
}

void Driver::end_status(const char* text) {
  if (text != nullptr && (!settings_.print.status || quiet || !screen_terminal)) return;
  if (status_line_shown) screen_stream.put('\n');
  status_line_shown = false;
  status_text_.clear();
  if (text != nullptr) screen_stream.print("%s\n", text);
  screen_stream.flush();
}

void Driver::write_worker_screen(std::string_view text, const message_counts& counts) {
  warning_count += counts.warnings;
  error_count += counts.errors;
  strict_error_count += counts.strict_errors;
  if (text.empty()) return;
  if (status_line_shown && text.front() != '\n') screen_stream.put('\n');
  screen_stream.write(text);
  redraw_status();
}

void Driver::show_status(int count, const char* text) {
  if (!settings_.print.status || quiet) return;
  if (calc_state == STATE_START) {
    if (screen_terminal) {
      screen_stream.put('\n');
      draw_status("Initializing...");
    }
    return;
  }
  if (text == nullptr && screen_terminal) {
    // The screen only: the output files never depend on the clock. A new
    // kind of calculation is shown at once.
    const auto now = std::chrono::steady_clock::now();
    const int kind = calc_state * 2 + (status.kinetics ? 1 : 0);
    if (status_drawn_once_ && kind == status_kind_ && now - status_drawn_ < STATUS_INTERVAL) return;
    status_drawn_ = now;
    status_drawn_once_ = true;
    status_kind_ = kind;
  }
  std::string sim_text = c_format("Simulation %d.", simulation_number);
  if (text != nullptr) {
    draw_status(screen_terminal ? text : sim_text + " " + text);
    return;
  }
  std::string state_text = " ";
  const char* spinner = " ";
  auto of_total = [](const char* what, int n, int total) {
    return total > 0 ? c_format("%s %d of %d.", what, n, total) : c_format("%s %d.", what, n);
  };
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
      state_text = of_total(status.kinetics ? "Kinetic step" : "Reaction step", status.reaction_step,
                            status.reaction_steps);
      break;
    case STATE_INVERSE:
      state_text = c_format("Inverse %d. Models = %d.", status.inverse_number, count);
      break;
    case STATE_ADVECTION: {
      static constexpr const char* spin[] = {"/", "-", "\\"};
      state_text = of_total("Advection, shift", status.shift, status.shifts);
      spinner = spin[spinner_];
      spinner_ = (spinner_ + 1) % 3;
      break;
    }
    case STATE_TRANSPORT:
      return;
    default:
      break;
  }
  if (!screen_terminal) {
    draw_status(sim_text + " " + state_text);
    return;
  }
  // A kinetic integration writes its steps over the last 37 columns.
  if (status.kinetics)
    draw_status(c_format("%-15s%-27s%37s", sim_text.c_str(), state_text.c_str(), " "));
  else
    draw_status(c_format("%-15s%-27s%1s%36s", sim_text.c_str(), state_text.c_str(), spinner, " "));
}

void Driver::show_kinetics_steps(const std::string& text, bool last) {
  if (!settings_.print.status || quiet || !screen_terminal || !status_line_shown) return;
  const auto now = std::chrono::steady_clock::now();
  if (!last && steps_drawn_once_ && now - steps_drawn_ < STATUS_INTERVAL) return;
  steps_drawn_ = now;
  steps_drawn_once_ = true;
  screen_stream.write(std::string(37, '\b'));
  screen_stream.print("%-37s", text.c_str());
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
    // An odd remainder puts the extra dash on the right: a text of 10 characters leaves 69, split
    // into 34 before and 35 after.
    size_t before = (width - text.size()) / 2;
    size_t after = width - text.size() - before;
    output_stream.write(std::string(before, '-') + text + std::string(after, '-'));
  }
  output_stream.write("\n\n");
}

}  // namespace velquar
