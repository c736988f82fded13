/*
 * Chooses the writer for a summary format. The writer keeps a reference to `os`, so the stream
 * must outlive it.
 */
#include "host/summary/SummaryWriter.h"

#include "host/summary/SummaryJson.h"
#include "host/summary/SummaryTable.h"
#include "host/summary/SummaryTimeline.h"

namespace host {

std::unique_ptr<SummaryWriter> SummaryWriter::of(SummaryFormat format, std::ostream& os) {
  switch (format) {
    case SummaryFormat::json:
      return std::make_unique<SummaryJson>(os);
    case SummaryFormat::timeline:
      return std::make_unique<SummaryTimeline>(os);
    case SummaryFormat::table:
    // `none` yields a table too, not a null pointer.
    case SummaryFormat::none:
      break;
  }
  return std::make_unique<SummaryTable>(os);
}

}  // namespace host
