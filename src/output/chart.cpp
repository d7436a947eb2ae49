#include "output/chart.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/cformat.h"
#include "base/reporter.h"

namespace velquar {

namespace {

// The page and the plot area in it [px].
constexpr double WIDTH = 720, HEIGHT = 480;
constexpr double PLOT_LEFT = 80, PLOT_RIGHT = 540, PLOT_TOP = 50, PLOT_BOTTOM = 420;
constexpr double LEGEND_LEFT = 560;
constexpr double MARKER_RADIUS = 3;
// Most ticks on an axis: a range of 5 nice steps gives 6, the rounding of
// its ends at most 11; the bound only guards against rounding gone wrong.
constexpr int MAX_TICKS = 50;

constexpr const char* COLOURS[] = {"#1f77b4", "#d62728", "#2ca02c", "#ff7f0e", "#9467bd",
                                   "#8c564b", "#e377c2", "#7f7f7f", "#bcbd22", "#17becf"};
constexpr size_t COLOUR_COUNT = sizeof COLOURS / sizeof COLOURS[0];

// A text for the SVG file: the five XML characters escaped, control
// characters left out, and bytes that are not UTF-8 shown as '?', so that
// any title from an input gives a well-formed file.
std::string xml_text(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default:
          if (c >= 0x20 && c != 0x7f) out += static_cast<char>(c);
          else if (c == '\t') out += ' ';
      }
      ++i;
      continue;
    }
    // A multi-byte sequence: its length from the lead byte, each following
    // byte 10xxxxxx; overlong forms and surrogates are refused too.
    size_t n = c >= 0xc2 && c <= 0xdf ? 2 : c >= 0xe0 && c <= 0xef ? 3 : c >= 0xf0 && c <= 0xf4 ? 4 : 0;
    bool valid = n > 0 && i + n <= text.size();
    for (size_t k = 1; valid && k < n; ++k) valid = (static_cast<unsigned char>(text[i + k]) & 0xc0) == 0x80;
    if (valid && n >= 3) {
      const auto c1 = static_cast<unsigned char>(text[i + 1]);
      if ((c == 0xe0 && c1 < 0xa0) || (c == 0xed && c1 >= 0xa0) || (c == 0xf0 && c1 < 0x90) || (c == 0xf4 && c1 >= 0x90))
        valid = false;
    }
    if (valid) {
      out.append(text, i, n);
      i += n;
    } else {
      out += '?';
      ++i;
    }
  }
  return out;
}

std::string px(double v) { return c_format("%.2f", v); }

// An axis: its range and the step of its ticks.
struct axis {
  double low = 0, high = 1, step = 0;  // step 0: ticks at the two ends only
};

// 1, 2 or 5 times a power of ten, the nearest to `raw`.
double nice_step(double raw) {
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  const double f = raw / power;
  return (f < 1.5 ? 1 : f < 3 ? 2 : f < 7 ? 5 : 10) * power;
}

// The axis over [low, high]: about five steps, its ends on ticks.
axis make_axis(double low, double high, bool any) {
  axis a;
  if (!any) return a;
  if (low == high) {
    const double half = low == 0 ? 1 : std::fabs(low) * 0.1;
    low -= half;
    high += half;
  }
  a.low = low;
  a.high = high;
  const double step = nice_step((high - low) / 5);
  if (!std::isfinite(step) || step <= 0) return a;
  const double first = std::floor(low / step) * step, last = std::ceil(high / step) * step;
  if (!std::isfinite(first) || !std::isfinite(last) || (last - first) / step > MAX_TICKS) return a;
  a.low = first;
  a.high = last;
  a.step = step;
  return a;
}

std::vector<double> ticks(const axis& a) {
  if (a.step == 0) return {a.low, a.high};
  std::vector<double> t;
  const int n = static_cast<int>(std::lround((a.high - a.low) / a.step));
  for (int i = 0; i <= n; ++i) {
    double v = a.low + i * a.step;
    if (std::fabs(v) < a.step * 1e-9) v = 0;
    t.push_back(v);
  }
  return t;
}

double scale(const axis& a, double v, double from, double to) {
  const double span = a.high - a.low;
  const double f = span > 0 && std::isfinite(span) ? (v - a.low) / span : 0.5;
  return from + f * (to - from);
}

std::string series_name(const user_graph& graph, size_t i) {
  return i < graph.headings.size() ? graph.headings[i] : c_format("series %zu", i + 1);
}

bool finite_point(const chart_point& p) { return std::isfinite(p.x) && std::isfinite(p.y); }

}  // namespace

std::string chart_svg(const user_graph& graph) {
  bool any = false;
  double x_low = 0, x_high = 0, y_low = 0, y_high = 0;
  for (const auto& series : graph.series)
    for (const chart_point& p : series) {
      if (!finite_point(p)) continue;
      if (!any) {
        x_low = x_high = p.x;
        y_low = y_high = p.y;
        any = true;
      }
      x_low = std::min(x_low, p.x);
      x_high = std::max(x_high, p.x);
      y_low = std::min(y_low, p.y);
      y_high = std::max(y_high, p.y);
    }
  const axis ax = make_axis(x_low, x_high, any), ay = make_axis(y_low, y_high, any);
  auto sx = [&](double v) { return scale(ax, v, PLOT_LEFT, PLOT_RIGHT); };
  auto sy = [&](double v) { return scale(ay, v, PLOT_BOTTOM, PLOT_TOP); };

  std::string svg;
  svg += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  svg += c_format(
      "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"%g\" height=\"%g\" viewBox=\"0 0 %g %g\" "
      "font-family=\"sans-serif\" font-size=\"12\">\n",
      WIDTH, HEIGHT, WIDTH, HEIGHT);
  const std::string title = xml_text(graph.title);
  svg += "<title>" + title + "</title>\n";
  svg += c_format("<rect x=\"0\" y=\"0\" width=\"%g\" height=\"%g\" fill=\"white\"/>\n", WIDTH, HEIGHT);
  svg += "<text class=\"chart-title\" x=\"" + px((PLOT_LEFT + PLOT_RIGHT) / 2) +
         "\" y=\"30\" text-anchor=\"middle\" font-size=\"16\">" + title + "</text>\n";

  // Grid, ticks and their labels.
  svg += "<g class=\"x-axis\">\n";
  for (double t : ticks(ax)) {
    const std::string x = px(sx(t));
    svg += "<line x1=\"" + x + "\" y1=\"" + px(PLOT_TOP) + "\" x2=\"" + x + "\" y2=\"" + px(PLOT_BOTTOM) +
           "\" stroke=\"#e0e0e0\"/>\n";
    svg += "<line x1=\"" + x + "\" y1=\"" + px(PLOT_BOTTOM) + "\" x2=\"" + x + "\" y2=\"" + px(PLOT_BOTTOM + 5) +
           "\" stroke=\"black\"/>\n";
    svg += "<text x=\"" + x + "\" y=\"" + px(PLOT_BOTTOM + 19) + "\" text-anchor=\"middle\">" + c_format("%g", t) +
           "</text>\n";
  }
  svg += "</g>\n<g class=\"y-axis\">\n";
  for (double t : ticks(ay)) {
    const std::string y = px(sy(t));
    svg += "<line x1=\"" + px(PLOT_LEFT) + "\" y1=\"" + y + "\" x2=\"" + px(PLOT_RIGHT) + "\" y2=\"" + y +
           "\" stroke=\"#e0e0e0\"/>\n";
    svg += "<line x1=\"" + px(PLOT_LEFT - 5) + "\" y1=\"" + y + "\" x2=\"" + px(PLOT_LEFT) + "\" y2=\"" + y +
           "\" stroke=\"black\"/>\n";
    svg += "<text x=\"" + px(PLOT_LEFT - 8) + "\" y=\"" + px(sy(t) + 4) + "\" text-anchor=\"end\">" +
           c_format("%g", t) + "</text>\n";
  }
  svg += "</g>\n";
  svg += "<rect class=\"frame\" x=\"" + px(PLOT_LEFT) + "\" y=\"" + px(PLOT_TOP) + "\" width=\"" +
         px(PLOT_RIGHT - PLOT_LEFT) + "\" height=\"" + px(PLOT_BOTTOM - PLOT_TOP) +
         "\" fill=\"none\" stroke=\"black\"/>\n";
  svg += "<text class=\"x-title\" x=\"" + px((PLOT_LEFT + PLOT_RIGHT) / 2) + "\" y=\"" + px(PLOT_BOTTOM + 45) +
         "\" text-anchor=\"middle\">" + xml_text(graph.x_title) + "</text>\n";
  const double y_middle = (PLOT_TOP + PLOT_BOTTOM) / 2;
  svg += "<text class=\"y-title\" x=\"22\" y=\"" + px(y_middle) + "\" text-anchor=\"middle\" transform=\"rotate(-90 22 " +
         px(y_middle) + ")\">" + xml_text(graph.y_title) + "</text>\n";

  // The series: as many as have headings or points.
  const size_t count = std::max(graph.headings.size(), graph.series.size());
  static const std::vector<chart_point> none;
  for (size_t i = 0; i < count; ++i) {
    const std::vector<chart_point>& points = i < graph.series.size() ? graph.series[i] : none;
    const char* colour = COLOURS[i % COLOUR_COUNT];
    const std::string name = xml_text(series_name(graph, i));
    svg += c_format("<g class=\"series\" stroke=\"%s\" fill=\"%s\">\n", colour, colour);
    svg += "<title>" + name + "</title>\n";
    std::string line;
    for (const chart_point& p : points) {
      if (!finite_point(p)) continue;
      if (!line.empty()) line += ' ';
      line += px(sx(p.x)) + "," + px(sy(p.y));
    }
    if (!line.empty()) svg += "<polyline points=\"" + line + "\" fill=\"none\" stroke-width=\"1.5\"/>\n";
    for (const chart_point& p : points) {
      if (!finite_point(p)) continue;
      svg += "<circle cx=\"" + px(sx(p.x)) + "\" cy=\"" + px(sy(p.y)) + "\" r=\"" + px(MARKER_RADIUS) +
             "\" stroke=\"none\"><title>" + name + c_format(": x = %.6g, y = %.6g", p.x, p.y) +
             "</title></circle>\n";
    }
    svg += "</g>\n";
  }

  // The legend: a line, a marker and the heading of each series.
  svg += "<g class=\"legend\">\n";
  for (size_t i = 0; i < count; ++i) {
    const char* colour = COLOURS[i % COLOUR_COUNT];
    const double y = PLOT_TOP + 10 + 20 * static_cast<double>(i);
    svg += c_format("<line x1=\"%s\" y1=\"%s\" x2=\"%s\" y2=\"%s\" stroke=\"%s\" stroke-width=\"1.5\"/>\n",
                    px(LEGEND_LEFT).c_str(), px(y).c_str(), px(LEGEND_LEFT + 30).c_str(), px(y).c_str(), colour);
    svg += c_format("<circle cx=\"%s\" cy=\"%s\" r=\"%s\" fill=\"%s\"/>\n", px(LEGEND_LEFT + 15).c_str(),
                    px(y).c_str(), px(MARKER_RADIUS).c_str(), colour);
    svg += "<text x=\"" + px(LEGEND_LEFT + 38) + "\" y=\"" + px(y + 4) + "\">" + xml_text(series_name(graph, i)) +
           "</text>\n";
  }
  svg += "</g>\n</svg>\n";
  return svg;
}

std::string default_chart_file_name(const std::string& output_file_name, int number) {
  const std::string chart = c_format("chart%d.svg", number);
  if (output_file_name.empty()) return chart;
  const size_t slash = output_file_name.find_last_of('/');
  const size_t dot = output_file_name.find_last_of('.');
  const bool extension = dot != std::string::npos && dot > 0 && (slash == std::string::npos || dot > slash + 1);
  return (extension ? output_file_name.substr(0, dot) : output_file_name) + "-" + chart;
}

bool write_chart(const user_graph& graph) {
  std::FILE* f = std::fopen(graph.file_name.c_str(), "w");
  if (f == nullptr) return false;
  const std::string svg = chart_svg(graph);
  const bool written = std::fwrite(svg.data(), 1, svg.size(), f) == svg.size();
  return std::fclose(f) == 0 && written;
}

void write_user_graphs(std::vector<user_graph>& graphs, Reporter& report) {
  const user_graph* failed = nullptr;
  for (user_graph& g : graphs) {
    if (!g.unsaved || g.file_name.empty()) continue;
    g.unsaved = false;
    if (write_chart(g)) g.written_file = g.file_name;
    else if (failed == nullptr) failed = &g;
  }
  // The other charts are written first; a run whose chart is lost does not
  // end as a success.
  if (failed != nullptr) report.report_error(c_format("Can't write file, %s.", failed->file_name.c_str()), FATAL);
}

std::vector<user_graph> user_graphs_for_worker(const std::vector<user_graph>& main) {
  std::vector<user_graph> worker;
  worker.reserve(main.size());
  for (const user_graph& g : main) {
    user_graph copy;
    copy.number = g.number;
    copy.headings = g.headings;
    copy.active = g.active;
    copy.initial_solutions = g.initial_solutions;
    worker.push_back(std::move(copy));
  }
  return worker;
}

void take_plotted_points(std::vector<user_graph>& worker, plotted_points& into) {
  into.series_of_chart.resize(worker.size());
  for (size_t c = 0; c < worker.size(); ++c) {
    into.series_of_chart[c] = std::move(worker[c].series);
    worker[c].series.clear();
    worker[c].unsaved = false;
  }
}

void add_plotted_points(std::vector<user_graph>& main, plotted_points& points) {
  for (size_t c = 0; c < points.series_of_chart.size() && c < main.size(); ++c) {
    auto& from = points.series_of_chart[c];
    user_graph& g = main[c];
    if (g.series.size() < from.size()) g.series.resize(from.size());
    for (size_t s = 0; s < from.size(); ++s) {
      if (from[s].empty()) continue;
      g.series[s].insert(g.series[s].end(), from[s].begin(), from[s].end());
      g.unsaved = true;
    }
  }
  points.series_of_chart.clear();
}

}  // namespace velquar
