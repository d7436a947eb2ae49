// The native part of the Python module: the library's Database, run() and
// Cells with numpy arrays. The package velquar (python/velquar) builds the
// Python-side conveniences (tables as pandas frames, plots, speciation of
// a table of analyses) on top of it.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <velquar/velquar.hpp>
#ifdef VELQUAR_WITH_MPI
#include <velquar/velquar_mpi.hpp>
#endif

namespace py = pybind11;

namespace {

// The exception classes; velquar.VelquarError is the base of both.
struct input_error_tag {};
struct calculation_error_tag {};

// Owned by the module, which outlives every call.
PyObject* error_base = nullptr;
PyObject* input_error = nullptr;
PyObject* calculation_error = nullptr;

py::dict message_dict(const velquar::Message& m) {
  py::dict d;
  d["severity"] = m.severity == velquar::Message::Severity::error ? "error" : "warning";
  d["text"] = m.text;
  d["file"] = m.file;
  d["line"] = m.line;
  d["shown"] = m.to_string();
  return d;
}

py::list message_list(const std::vector<velquar::Message>& messages) {
  py::list out;
  for (const velquar::Message& m : messages) out.append(message_dict(m));
  return out;
}

// Raises InputError or CalculationError with the messages, the first
// error's file and line, and `results` when there are any.
[[noreturn]] void raise_stop(const std::string& what, const std::vector<velquar::Message>& messages,
                             velquar::Error::Kind kind, py::object results = py::none()) {
  py::handle cls = kind == velquar::Error::Kind::calculation ? calculation_error : input_error;
  py::object exc = cls(what);
  exc.attr("messages") = message_list(messages);
  exc.attr("file") = py::none();
  exc.attr("line") = py::none();
  for (const velquar::Message& m : messages)
    if (m.severity == velquar::Message::Severity::error && m.line > 0) {
      exc.attr("file") = m.file;
      exc.attr("line") = m.line;
      break;
    }
  exc.attr("results") = results;
  PyErr_SetObject(cls.ptr(), exc.ptr());
  throw py::error_already_set();
}

// The Error of the library as the exception of its kind: InputError,
// CalculationError, or VelquarError itself for a call given what it cannot
// use (a value that is not a number, an unknown column, a time step below 0).
template <class F>
auto raising(F body) {
  try {
    return body();
  } catch (const velquar::Error& e) {
    if (e.kind() == velquar::Error::Kind::usage) {
      PyErr_SetString(error_base, e.what());
      throw py::error_already_set();
    }
    raise_stop(e.what(), e.messages(), e.kind());
  }
}

// A column as numpy numbers, or as a list of texts.
py::object column_values(const velquar::Column& c) {
  if (c.is_number()) return py::array_t<double>(static_cast<py::ssize_t>(c.numbers.size()), c.numbers.data());
  return py::cast(c.texts);
}

std::vector<double> as_vector(const py::array_t<double, py::array::c_style | py::array::forcecast>& a) {
  return std::vector<double>(a.data(), a.data() + a.size());
}

py::array_t<double> as_array(const std::vector<double>& v) {
  return py::array_t<double>(static_cast<py::ssize_t>(v.size()), v.data());
}

}  // namespace

PYBIND11_MODULE(_velquar, m) {
  m.doc() = "The native part of VELQUAR's Python module; use the package velquar.";
  m.attr("__version__") = velquar::version();

  error_base = py::exception<velquar::Error>(m, "VelquarError", PyExc_RuntimeError).ptr();
  input_error = py::exception<input_error_tag>(m, "InputError", error_base).ptr();
  calculation_error = py::exception<calculation_error_tag>(m, "CalculationError", error_base).ptr();

  py::class_<velquar::Database>(m, "Database")
      .def(py::init([](std::optional<std::string> path, std::optional<std::string> text, std::optional<std::string> name) {
             return raising([&] {
               py::gil_scoped_release release;
               if (text) return velquar::Database::from_text(*text, name.value_or("database"));
               if (path) return velquar::Database::from_file(*path);
               return velquar::Database();
             });
           }),
           py::arg("path") = py::none(), py::arg("text") = py::none(), py::arg("name") = py::none())
      .def_property_readonly("name", &velquar::Database::name)
      .def_property_readonly("text", &velquar::Database::text)
      .def("__repr__", [](const velquar::Database& db) { return "<velquar.Database " + db.name() + ">"; });

  m.def(
      "run",
      [](const std::string& input, const velquar::Database& db, bool files, const std::string& input_name,
         bool log, int threads, bool raise) {
        velquar::Options o;
        o.write_files = files;
        o.input_name = input_name;
        o.log = log;
        o.threads = threads;
        o.raise = false;
        velquar::Results r = raising([&] {
          py::gil_scoped_release release;
          return velquar::run(input, db, o);
        });
        py::dict out;
        out["output"] = r.output;
        out["log"] = r.log;
        out["messages"] = message_list(r.messages);
        out["stopped"] = r.stopped;
        out["stop_reason"] = r.stop_reason;
        py::list tables;
        for (const velquar::Table& t : r.tables) {
          py::dict table;
          table["file_name"] = t.file_name;
          py::list names, values;
          for (const velquar::Column& c : t.columns) {
            names.append(c.name);
            values.append(column_values(c));
          }
          table["names"] = names;
          table["values"] = values;
          tables.append(table);
        }
        out["tables"] = tables;
        if (r.stopped && raise) {
          // The text the C++ interface raises with: every error as shown.
          std::string what;
          for (const velquar::Message& msg : r.messages)
            if (msg.severity == velquar::Message::Severity::error) what += (what.empty() ? "" : "\n") + msg.to_string();
          if (what.find(r.stop_reason) == std::string::npos) what += (what.empty() ? "ERROR: " : "\nERROR: ") + r.stop_reason;
          raise_stop(what, r.messages, r.stop_kind, out);
        }
        return out;
      },
      py::arg("input"), py::arg("database"), py::arg("files") = false, py::arg("input_name") = "input",
      py::arg("log") = false, py::arg("threads") = 1, py::arg("raise_errors") = true,
      "Runs a whole input; returns a dict of output, log, messages, stopped, stop_reason and tables.");

  py::class_<velquar::Cells>(m, "Cells")
      .def(py::init([](const velquar::Database& db, const std::string& input, int n, int threads) {
             velquar::CellsOptions o;
             o.threads = threads;
             return raising([&] {
               py::gil_scoped_release release;
               return velquar::Cells(db, input, n, o);
             });
           }),
           py::arg("database"), py::arg("input"), py::arg("cells"), py::arg("threads") = 1)
      .def_property_readonly("size", &velquar::Cells::size)
      .def_property_readonly("component_names", &velquar::Cells::components)
      .def_property_readonly("selected_columns", &velquar::Cells::selected_columns)
      .def_property("threads", &velquar::Cells::threads,
                    [](velquar::Cells& c, int t) { raising([&] { c.set_threads(t); return 0; }); })
      .def("get_components",
           [](const velquar::Cells& c) {
             const size_t n = static_cast<size_t>(c.size()), k = c.components().size();
             py::array_t<double> a({n, k});
             c.get_components(std::span<double>(a.mutable_data(), n * k));
             return a;
           })
      .def("set_components",
           [](velquar::Cells& c, const py::array_t<double, py::array::c_style | py::array::forcecast>& a) {
             const size_t n = static_cast<size_t>(c.size()), k = c.components().size();
             if (a.ndim() != 2 || static_cast<size_t>(a.shape(0)) != n || static_cast<size_t>(a.shape(1)) != k)
               throw py::value_error("components must be an array of shape (" + std::to_string(n) + ", " +
                                     std::to_string(k) + ")");
             raising([&] {
               c.set_components(std::span<const double>(a.data(), n * k));
               return 0;
             });
           })
      .def("solution_components",
           [](const velquar::Cells& c, int number) { return raising([&] { return as_array(c.solution_components(number)); }); })
      .def("get_temperatures", [](const velquar::Cells& c) { return as_array(c.temperatures()); })
      .def("set_temperatures",
           [](velquar::Cells& c, const py::array_t<double, py::array::c_style | py::array::forcecast>& a) {
             raising([&] {
               c.set_temperatures(as_vector(a));
               return 0;
             });
           })
      .def("get_water_masses", [](const velquar::Cells& c) { return as_array(c.water_masses()); })
      .def("set_water_masses",
           [](velquar::Cells& c, const py::array_t<double, py::array::c_style | py::array::forcecast>& a) {
             raising([&] {
               c.set_water_masses(as_vector(a));
               return 0;
             });
           })
      .def(
          "react",
          [](velquar::Cells& c, double dt) {
            std::vector<velquar::CellFailure> failed = raising([&] {
              py::gil_scoped_release release;
              return c.react(dt);
            });
            py::list out;
            for (const velquar::CellFailure& f : failed) out.append(py::make_tuple(f.cell, f.message));
            return out;
          },
          py::arg("dt"))
      .def_property_readonly("ph", [](const velquar::Cells& c) { return as_array(c.ph()); })
      .def_property_readonly("pe", [](const velquar::Cells& c) { return as_array(c.pe()); })
      .def("saturation_index",
           [](const velquar::Cells& c, const std::string& phase) {
             return raising([&] { return as_array(c.saturation_indices(phase)); });
           })
      .def("column",
           [](const velquar::Cells& c, const std::string& name) {
             return raising([&] { return as_array(c.selected(name)); });
           })
      .def_property_readonly("iterations", &velquar::Cells::iterations);

  // Cells over the ranks of a communicator, given as its Fortran handle
  // (mpi4py's comm.py2f()), so that the module needs no mpi4py header.
#ifdef VELQUAR_WITH_MPI
  m.attr("with_mpi") = true;
  py::class_<velquar::mpi::Cells>(m, "MpiCells")
      .def(py::init([](const velquar::Database& db, const std::string& input, int n, int threads, long long handle,
                       int local_cells) {
             int initialised = 0;
             MPI_Initialized(&initialised);
             if (!initialised) throw py::value_error("MPI is not initialised: import mpi4py.MPI before giving comm=");
             velquar::CellsOptions o;
             o.threads = threads;
             const MPI_Comm comm = MPI_Comm_f2c(static_cast<MPI_Fint>(handle));
             return raising([&] {
               py::gil_scoped_release release;
               return velquar::mpi::Cells(db, input, n, comm, o, local_cells);
             });
           }),
           py::arg("database"), py::arg("input"), py::arg("cells"), py::arg("threads"), py::arg("comm"),
           py::arg("local_cells") = -1)
      .def_property_readonly("size", &velquar::mpi::Cells::size)
      .def_property_readonly("first", &velquar::mpi::Cells::first)
      .def_property_readonly("local_size", &velquar::mpi::Cells::local_size)
      .def_property_readonly("rank", &velquar::mpi::Cells::rank)
      .def_property_readonly("ranks", &velquar::mpi::Cells::ranks)
      .def_property_readonly(
          "local", [](velquar::mpi::Cells& c) -> velquar::Cells& { return c.local(); },
          py::return_value_policy::reference_internal)
      .def(
          "react",
          [](velquar::mpi::Cells& c, double dt) {
            std::vector<velquar::CellFailure> failed = raising([&] {
              py::gil_scoped_release release;
              return c.react(dt);
            });
            py::list out;
            for (const velquar::CellFailure& f : failed) out.append(py::make_tuple(f.cell, f.message));
            return out;
          },
          py::arg("dt"))
      .def(
          "gather_components",
          [](const velquar::mpi::Cells& c, int root) -> py::object {
            const size_t n = static_cast<size_t>(c.size()), k = c.components().size();
            std::vector<double> all(c.rank() == root ? n * k : 0);
            raising([&] {
              py::gil_scoped_release release;
              c.gather_components(all, root);
              return 0;
            });
            if (c.rank() != root) return py::none();
            py::array_t<double> a({n, k});
            std::copy(all.begin(), all.end(), a.mutable_data());
            return a;
          },
          py::arg("root") = 0)
      .def(
          "scatter_components",
          [](velquar::mpi::Cells& c, const py::object& values, int root) {
            const size_t n = static_cast<size_t>(c.size()), k = c.components().size();
            std::vector<double> all;
            if (c.rank() == root) {
              const auto a = py::array_t<double, py::array::c_style | py::array::forcecast>::ensure(values);
              if (!a || a.ndim() != 2 || static_cast<size_t>(a.shape(0)) != n || static_cast<size_t>(a.shape(1)) != k)
                throw py::value_error("components must be an array of shape (" + std::to_string(n) + ", " +
                                      std::to_string(k) + ") on the root rank");
              all.assign(a.data(), a.data() + n * k);
            }
            raising([&] {
              py::gil_scoped_release release;
              c.scatter_components(all, root);
              return 0;
            });
          },
          py::arg("values"), py::arg("root") = 0)
      .def(
          "gather",
          [](const velquar::mpi::Cells& c, const py::array_t<double, py::array::c_style | py::array::forcecast>& a,
             int root) -> py::object {
            std::vector<double> all = raising([&] { return c.gather(as_vector(a), root); });
            if (c.rank() != root) return py::none();
            return as_array(all);
          },
          py::arg("values"), py::arg("root") = 0)
      .def(
          "scatter",
          [](const velquar::mpi::Cells& c, const py::object& values, int root) {
            std::vector<double> all;
            if (c.rank() == root) {
              const auto a = py::array_t<double, py::array::c_style | py::array::forcecast>::ensure(values);
              if (!a) throw py::value_error("scatter needs the values of every cell on the root rank");
              all = as_vector(a);
            }
            return as_array(raising([&] { return c.scatter(all, root); }));
          },
          py::arg("values"), py::arg("root") = 0);
#else
  m.attr("with_mpi") = false;
#endif
}
