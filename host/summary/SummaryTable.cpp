/*
 * Prints frames as rows of padded text, with the header written on construction, before any frame.
 * Header and frame rows both go through doPrintRow, so they share the widths in `columns`. Names
 * and addresses pass through cell, which keeps each one a single non-empty word.
 */
#include "host/summary/SummaryTable.h"

#include <array>
#include <cstdio>
#include <sstream>
#include <string>

namespace host {

namespace {

struct Column {
  char const* header;
  int width;
};

// The last width is 0 because doPrintRow stops before padding the last cell.
constexpr std::array<Column, 9> columns = {{{"TIME", 11},
                                             {"INTERFACE", 13},
                                             {"DEVICE-ID", 18},
                                             {"PORT-ID", 13},
                                             {"SOFTWARE", 12},
                                             {"PLATFORM", 10},
                                             {"SYSTEM-NAME", 20},
                                             {"ADDRESS", 16},
                                             {"LENGTH", 0}}};

std::string cell(std::string text) {
  if (text.empty()) return "-";
  for (char& c : text) {
    // The cast matters where char is signed: bytes from 0x80 up would be negative there and turn
    // into '_', spoiling UTF-8 names.
    if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f) c = '_';
  }
  return text;
}

template <class T>
std::string cellOf(T const& value) {
  std::ostringstream os;
  os << value;
  return cell(os.str());
}

void doPrintRow(std::ostream& os, std::array<std::string, columns.size()> const& cells) {
  std::string line;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    line += cells[i];
    if (i + 1 == cells.size()) break;
    std::size_t const width = static_cast<std::size_t>(columns[i].width);
    // "Ethernet1" has 9 characters in a column of 13, so it gets 4 spaces and then the separator;
    // a longer value gets the separator alone.
    line.append(cells[i].size() < width ? width - cells[i].size() : 0, ' ');
    line += ' ';
  }
  os << line << '\n';
}

}  // namespace

SummaryTable::SummaryTable(std::ostream& os) : os_(os) {
  std::array<std::string, columns.size()> headers;
  for (std::size_t i = 0; i < columns.size(); ++i) headers[i] = columns[i].header;
  doPrintRow(os_, headers);
  os_.flush();
}

void SummaryTable::doFrame(SummaryFrame const& frame) {
  char time[32];
  std::snprintf(time, sizeof time, "%.6f", frame.time);
  // Stands in for a null `cdp`, so one row expression serves both cases.
  Cdp::Agent::CdpFrameSummary const none;
  Cdp::Agent::CdpFrameSummary const& s = frame.cdp ? *frame.cdp : none;
  doPrintRow(os_, {time, cellOf(frame.intfId), cell(s.deviceId), cell(s.portId), cell(s.softwareVersion),
                   cell(s.platform), cell(s.hostName), s.managementAddr ? cellOf(*s.managementAddr) : "-",
                   std::to_string(frame.length)});
  os_.flush();
}

}  // namespace host
