// The LensProfile measurement reader: header lines up to the first line
// without ":", then one point per data line; the points are then moved so
// that the measured centre column and row meet the expected centre, scaled
// to half the screen diagonal and turned so that the measured angles match
// the expected ones (medians, so that a few bad points do not count).
#include "cameras/physical/LensFileText.h"
#include "cameras/physical/MeasuredCameraDistortion.h"
#include "shading/brdflib/ErrorReport.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace TUtils {

namespace {

constexpr int maxDataItems = 60;
const char* const source = "TUtils::MeasuredCameraDistortion::readLensProfile";

// The columns the reader uses, in this order.
enum Column { columnX, columnY, columnScreenX, columnScreenY, columnExpectedX, columnExpectedY, columnCount };
// Names must match exactly, and their order must follow Column, since a name's index here is also
// its index in columns.
const char* const columnNames[columnCount] = {"X", "Y", "scrPosX", "scrPosY", "dstPosX", "dstPosY"};

std::vector<std::string> splitWords(const char* text) {
  std::vector<std::string> words;
  const char* c = text;
  while (*c) {
    while (*c && std::isspace(static_cast<unsigned char>(*c))) c++;
    const char* start = c;
    while (*c && !std::isspace(static_cast<unsigned char>(*c))) c++;
    if (c > start) words.emplace_back(start, c);
  }
  return words;
}

// Every word as a number; false at the first that is none.
bool readNumbers(const std::vector<std::string>& words, std::vector<double>& out) {
  // An empty word list succeeds with no numbers, so callers check the count themselves.
  out.clear();
  for (const std::string& w : words) {
    double v;
    if (!scanNumber(w.c_str(), v)) return false;
    out.push_back(v);
  }
  return true;
}

// Takes a copy, so sorting leaves the caller's order alone. An even count averages the middle two:
// 1, 2, 3, 10 gives 2.5.
double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

}  // namespace

// Null means success. The points are emptied once the first line is accepted, so a later failure
// can leave them partly filled or not yet normalised.
ErrorReport* MeasuredCameraDistortion::readLensProfile(const char* path, Table<LensProfilePoint>& points) {
  ErrorReport* report = nullptr;
  auto fail = [&](int code, const char* format, auto... args) {
    makeErrorReport(report, source, code, format, args...);
    return report;
  };
  LensTextFile file(path);
  if (!file.isOpen()) return fail(-1, "Cannot open input file `%s': %s", path, file.why());
  char line[LensTextFile::lineCapacity];
  if (!file.readLine(line)) return fail(-2, "Short read");
  if (!std::strstr(line, "LensProfile")) return fail(-3, "Format not recognized");
  points.setCount(0);
  // Cleared so that fitError does not skip points by the grid limits of an earlier file.
  hasGrid = false;
  int columns[columnCount];
  std::fill(columns, columns + columnCount, -1);
  int dataCount = 0;
  bool haveFormat = false, inHeader = true;
  double topLeft[2] = {0, 0}, bottomRight[2] = {0, 0};
  std::vector<double> numbers;
  // Starts at 2 because the signature line was read above.
  for (int lineNumber = 2; file.readLine(line); lineNumber++) {
    // After the header ends, colons are no longer looked for. A blank line has none either, so it
    // ends the header and, as a data line of zero numbers, is refused below.
    const char* colon = inHeader ? std::strchr(line, ':') : nullptr;
    if (colon) {
      const std::string key(line, size_t(colon - line));
      const std::vector<std::string> words = splitWords(colon + 1);
      if (key == "Format" || key == "Arry") {
        if (!readNumbers(words, numbers)) return fail(-8, "Bad floating-point number in `Format:' line");
        if (key == "Format") {
          if (numbers.size() != 4) return fail(-5, "Bad format of `Format:' line");
          topLeft[0] = numbers[0], topLeft[1] = numbers[1];
          bottomRight[0] = numbers[2], bottomRight[1] = numbers[3];
          haveFormat = true;
          if (topLeft[0] != 0 || topLeft[1] != 0) lensDiagnostic(verbose, "top-left of screen is not (0, 0)!\n");
        } else if (numbers.size() == 4) {
          int grid[4];
          for (int i = 0; i < 4; i++)
            if (!truncateToInt(numbers[size_t(i)], grid[i]))
              return fail(-8, "Bad floating-point number in `Format:' line");
          // The four numbers are first column, first row, last column and last row; fitError
          // leaves out points lying on these border lines. With another count the line is ignored.
          gridFirstX = grid[0], gridFirstY = grid[1], gridLastX = grid[2], gridLastY = grid[3];
          hasGrid = true;
        }
      } else if (key == "Data") {
        if (words.size() > size_t(maxDataItems)) return fail(-12, "Too many dataItems: %d\n", int(words.size()));
        dataCount = int(words.size());
        // The last Data line names the columns: positions an earlier one gave
        // could lie past this line's count.
        std::fill(columns, columns + columnCount, -1);
        // If a name occurs twice, its last position counts.
        for (int i = 0; i < dataCount; i++)
          for (int c = 0; c < columnCount; c++)
            if (words[size_t(i)] == columnNames[c]) columns[c] = i;
      } else {
        lensDiagnostic(verbose, "Unrecognized field: %s\n", key.c_str());
      }
      continue;
    }
    if (inHeader) {
      inHeader = false;
      // Checked at the first data line because the columns index numbers directly from here on. A
      // file without data lines skips this and fails for too few points instead.
      if (std::find(columns, columns + columnCount, -1) != columns + columnCount)
        return fail(-4, "Bad format, `Data:' line contains insufficient info!");
      if (!haveFormat) return fail(-5, "Bad format, `Format:' line was not present");
    }
    if (!readNumbers(splitWords(line), numbers)) return fail(-8, "Bad floating-point number at line #%d", lineNumber);
    // Each column position is below dataCount, so equal counts keep the lookups below in range.
    if (int(numbers.size()) != dataCount)
      return fail(-13, "Error on line %d: expected %d doubles, got %d", lineNumber, dataCount, int(numbers.size()));
    LensProfilePoint p;
    // Grid positions drop their fraction, so 0.9 counts as 0.
    if (!truncateToInt(numbers[size_t(columns[columnX])], p.gridX) ||
        !truncateToInt(numbers[size_t(columns[columnY])], p.gridY))
      return fail(-8, "Bad floating-point number at line #%d", lineNumber);
    p.screen[0] = numbers[size_t(columns[columnScreenX])];
    p.screen[1] = numbers[size_t(columns[columnScreenY])];
    p.expected[0] = numbers[size_t(columns[columnExpectedX])];
    p.expected[1] = numbers[size_t(columns[columnExpectedY])];
    points.append(p);
  }
  file.close();
  const int n = points.count();
  lensDiagnostic(verbose, "Got %d data points\n", n);
  if (n <= 4) return fail(-14, "Too little data points given");
  // The first point at grid (0, 0) anchors the shift below, and its presence means the column and
  // row lists cannot be empty.
  int centre = -1;
  for (int i = 0; i < n && centre < 0; i++)
    if (points[i].gridX == 0 && points[i].gridY == 0) centre = i;
  if (centre < 0) return fail(-15, "The central grid point (0, 0) was not present");

  // For a Format line of 0 0 1920 1080 the centre is (960, 540) and s below is about 1101.45.
  const double ex = 0.5 * (topLeft[0] + bottomRight[0]), ey = 0.5 * (topLeft[1] + bottomRight[1]);
  if (points[centre].expected[0] != ex || points[centre].expected[1] != ey)
    lensDiagnostic(verbose,
                   "expected center (%.2lf, %.2lf) does not coincide with center-of-screen. Something strange happens "
                   "probably\n",
                   points[centre].expected[0], points[centre].expected[1]);
  std::vector<double> column, row;
  for (int i = 0; i < n; i++) {
    if (points[i].gridX == 0) column.push_back(points[i].screen[0]);
    if (points[i].gridY == 0) row.push_back(points[i].screen[1]);
  }
  // Column 0 fixes only the horizontal shift and row 0 only the vertical one: an expected x of 960
  // and a median of 957.5 move every point by 2.5.
  const double dx = points[centre].expected[0] - median(column), dy = points[centre].expected[1] - median(row);
  lensDiagnostic(verbose, "applying expected-to-distorted centers offset of (%.2lf, %.2lf) to all data points.\n", dx,
                 dy);
  for (int i = 0; i < n; i++) {
    points[i].screen[0] += dx;
    points[i].screen[1] += dy;
  }
  // Half the diagonal, so a screen corner lands at distance 1. setImageSize uses the same unit,
  // which lets fitted parameters serve distortPixel at another image size.
  const double s = std::hypot(bottomRight[0] - ex, bottomRight[1] - ey);
  if (s == 0) return fail(-21, "Screen size is zero");
  std::vector<double> turns;
  for (int i = 0; i < n; i++) {
    LensProfilePoint& p = points[i];
    p.screen[0] = (p.screen[0] - ex) / s, p.screen[1] = (p.screen[1] - ey) / s;
    p.expected[0] = (p.expected[0] - ex) / s, p.expected[1] = (p.expected[1] - ey) / s;
    // A point expected at the exact centre has no angle and would add a meaningless turn.
    if (p.expected[0] != 0 || p.expected[1] != 0)
      turns.push_back(std::atan2(p.expected[1], p.expected[0]) - std::atan2(p.screen[1], p.screen[0]));
  }
  // With no turns the median is 0 and nothing rotates. The turn comes last because it is about the
  // origin, which is the screen centre only after the shift and scaling.
  const double alpha = median(turns);
  lensDiagnostic(verbose, "applying norming rotation of %.3lf degrees\n", alpha * 180 / double(3.14159265f));
  const double c = std::cos(alpha), sn = std::sin(alpha);
  for (int i = 0; i < n; i++) {
    // Both coordinates are copied first, since the second line still needs the unturned x.
    const double x = points[i].screen[0], y = points[i].screen[1];
    points[i].screen[0] = x * c - y * sn;
    points[i].screen[1] = x * sn + y * c;
  }
  return nullptr;
}

}  // namespace TUtils
