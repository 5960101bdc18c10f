#pragma once
// Printing without a printer port. "BITMAP FILE" writes the printed rectangle of the screen as
// a PNG picture into the job folder. The other printer types lay out a report page (the
// picture, its comment, its name, date and time) as a PDF in the job folder, HP in colour,
// EPSON and IBM in black on white, and hand each finished page to the host's print queue
// where there is one. A page takes two prints, one above the other; after a print with the
// setup's "Formfeed " option the caller's PrintFollowUp ends the page at once.
#include <cstdint>
#include <span>
#include <string>

// A curve of the printed screen as the paper tells it apart: its screen colour and its name in
// the legend under the picture. On the black-and-white printers the first pen prints solid,
// the second dashed and the third dotted; HP keeps the colours.
struct PrintPen {
  int16_t colour;
  const char* name;
};

// Looks at the setup's printer and the host's print queue; a page still open is ended first, as
// a printer that is set up again puts out its paper. At start-up and after the disk setup's Ok.
void PrinterSetup();

// Prints the screen rectangle (x1, y1)-(x2, y2). Pixels of colour `paperColour` are printed as
// paper; `kind` is the MeasurementKind of the screen (it names the report); `comment`, `name`
// and `extra` are texts of code page 437, blank-padded or not, and `extra` may be empty. On HP
// a colour too light to read on white prints darker.
void PrintScreen(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t paperColour, int16_t kind,
                 const char* comment, const char* name, const char* extra,
                 std::span<const PrintPen> pens = {});

// Prints a report page of its own: the heading, `table` (lines of code page 437, set in a
// fixed-width font so that its columns line up) and under it the screen rectangle across the
// page, printed as PrintScreen prints it. A page still open is ended first, and this one ends
// at once. "BITMAP FILE" writes the rectangle alone.
void PrintTablePage(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t paperColour,
                    int16_t kind, const char* name, std::span<const std::string> table);

// Ends the page: the PDF is complete and goes to the print queue. Nothing for "BITMAP FILE".
void PrintFollowUp();

// The file the last print wrote or rewrote (a DOS path), and whether a page ended since the
// last print went to the print queue: for the operator's notices and for tests.
extern std::string LastPrintFile;
extern bool LastPageQueued;

constexpr uint8_t kPrinterIbm = 0;
constexpr uint8_t kPrinterEpson = 1;
constexpr uint8_t kPrinterHp = 2;
constexpr uint8_t kPrinterBitmapFile = 3;
constexpr int kPrintsPerPage = 2;
