#pragma once
// Aligned text tables: columns padded to the widest cell seen so far, measured
// in terminal columns without colour sequences.
#include <cstddef>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace pn::terminal {

class Table {
 public:
  virtual ~Table() = default;
  // Adds one logical row; a cell may hold several lines separated by "\n".
  virtual void Add(const std::vector<std::string>& cells) = 0;
  // Writes the buffered rows, preceded by the title line the first time.
  virtual void Print() = 0;
};

class PrintableTable : public Table {
 public:
  PrintableTable(std::ostream& writer, std::vector<std::string> headers);
  void Add(const std::vector<std::string>& cells) override;
  void Print() override;

 private:
  // Widens the columns to the line's cells; returns the cells' widths.
  std::vector<std::size_t> Measure(const std::vector<std::string>& line);
  void PrintLine(const std::vector<std::string>& line, const std::vector<std::size_t>& widths, bool is_header);

  std::ostream* writer_;
  std::vector<std::string> headers_;
  bool header_printed_ = false;
  std::vector<std::size_t> max_sizes_;
  std::vector<std::vector<std::string>> rows_;
};

std::unique_ptr<Table> NewTable(std::ostream& writer, std::vector<std::string> headers);

// Display width in terminal columns (double-width characters count two).
std::size_t DisplayWidth(std::string_view text);

}  // namespace pn::terminal
