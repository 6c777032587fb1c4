/*
 * Prints aligned text columns in batches. Add splits multi-line cells into several rows and queues
 * them. Print measures the queued rows and the headers, prints the header on its first call only,
 * then writes and clears the queue. Column widths live in max_sizes_ and only grow, so a later
 * batch may pad further than an earlier one; widths are measured in terminal columns after
 * Decolorize.
 */
#include "terminal/table.h"

#include <utf8proc.h>

#include <algorithm>

#include "terminal/colors.h"

namespace pn::terminal {
namespace {

std::vector<std::string> SplitLines(const std::string& cell) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (true) {
    // "a\nb" gives {"a","b"}, an empty cell gives one empty line, and a trailing line feed adds
    // one extra empty line.
    std::size_t nl = cell.find('\n', start);
    if (nl == std::string::npos) {
      lines.push_back(cell.substr(start));
      return lines;
    }
    lines.push_back(cell.substr(start, nl - start));
    start = nl + 1;
  }
}

}  // namespace

std::size_t DisplayWidth(std::string_view text) {
  std::size_t width = 0, ascii = 0;
  // Most cells are ASCII: one column a printable byte, none for a control.
  for (; ascii < text.size() && static_cast<unsigned char>(text[ascii]) < 0x80; ++ascii)
    width += text[ascii] >= 0x20 && text[ascii] != 0x7F;
  // From the first non-ASCII byte on, the rest of the text (ASCII included) is decoded through
  // utf8proc; a wide character such as a CJK ideograph counts two columns, and a combining mark
  // counts none.
  auto* p = reinterpret_cast<const utf8proc_uint8_t*>(text.data() + ascii);
  utf8proc_ssize_t left = static_cast<utf8proc_ssize_t>(text.size() - ascii);
  while (left > 0) {
    utf8proc_int32_t cp = 0;
    utf8proc_ssize_t n = utf8proc_iterate(p, left, &cp);
    if (n <= 0) {  // a stray byte counts as one column
      ++width;
      ++p;
      --left;
      continue;
    }
    int w = utf8proc_charwidth(cp);
    width += w > 0 ? static_cast<std::size_t>(w) : 0;
    p += n;
    left -= n;
  }
  return width;
}

PrintableTable::PrintableTable(std::ostream& writer, std::vector<std::string> headers)
    : writer_(&writer), headers_(std::move(headers)), max_sizes_(headers_.size(), 0) {}

void PrintableTable::Add(const std::vector<std::string>& cells) {
  if (cells.empty()) return;
  std::vector<std::vector<std::string>> split;
  // Each cell's lines are spread over as many rows as its tallest cell has: {"a\nb","c"} becomes
  // {"a","c"} and {"b",""}.
  std::size_t height = 1;
  for (const auto& cell : cells) {
    split.push_back(SplitLines(cell));
    height = std::max(height, split.back().size());
  }
  for (std::size_t i = 0; i < height; ++i) {
    std::vector<std::string> line;
    for (const auto& lines : split) line.push_back(i < lines.size() ? lines[i] : "");
    rows_.push_back(std::move(line));
  }
}

std::vector<std::size_t> PrintableTable::Measure(const std::vector<std::string>& line) {
  std::vector<std::size_t> widths;
  for (std::size_t c = 0; c < line.size(); ++c) {
    widths.push_back(DisplayWidth(Decolorize(line[c])));
    // Cells beyond the headers have no column width: they are never padded.
    if (c < max_sizes_.size()) max_sizes_[c] = std::max(max_sizes_[c], widths.back());
  }
  return widths;
}

void PrintableTable::Print() {
  std::vector<std::vector<std::size_t>> widths;
  // All queued rows and the headers are measured before anything prints, so every line of this
  // batch uses the same widths.
  for (const auto& line : rows_) widths.push_back(Measure(line));
  auto header_widths = Measure(headers_);
  if (!header_printed_) {
    PrintLine(headers_, header_widths, true);
    header_printed_ = true;
  }
  for (std::size_t i = 0; i < rows_.size(); ++i) PrintLine(rows_[i], widths[i], false);
  rows_.clear();
  writer_->flush();
}

void PrintableTable::PrintLine(const std::vector<std::string>& line, const std::vector<std::size_t>& widths,
                               bool is_header) {
  std::string out;
  for (std::size_t c = 0; c < line.size(); ++c) {
    if (is_header)
      out += HeaderColor(line[c]);
    else if (c == 0)
      out += TableContentHeaderColor(line[c]);
    else
      out += line[c];
    // The last header column and any cell beyond it are not padded, though every cell is still
    // followed by three spaces.
    if (c + 1 < headers_.size()) {
      if (max_sizes_[c] > widths[c]) out.append(max_sizes_[c] - widths[c], ' ');
    }
    out += "   ";
  }
  out += '\n';
  *writer_ << out;
}

std::unique_ptr<Table> NewTable(std::ostream& writer, std::vector<std::string> headers) {
  return std::make_unique<PrintableTable>(writer, std::move(headers));
}

}  // namespace pn::terminal
