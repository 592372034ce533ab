// Drawing into ports: the current port, pen, colours, patterns, rectangles, rounded
// rectangles, regions, text, pixel copies and pictures.
//
// Every window has a port; drawing goes to the current port (SetPort), in its local
// coordinates, clipped to the port's clip region and to the part of the window that is
// visible on the screen. Pixels of the screen and of 32-bit pixel maps are native
// 32-bit values 0x00BBGGRR, the platform's own colour value, so that a system colour
// (GetSysColor) can be stored into a pixel as it is.
//
// Every primitive goes through the port's drawing-procedure record (SetPortProcs); a
// port without one uses the standard procedures (StdRect, StdBits …). A replaced
// bit-copy procedure therefore sees every bitmap and picture drawn in that port.
#pragma once
#include "zp_types.h"
#include "zp_uitypes.h"

struct RGBColor {
    uint16_t red, green, blue;
};
struct Pattern {
    uint8_t pat[8];
};

// A 1-bit bitmap, or, when the top two bits of rowBytes are 1 and 0 (kPixMapFlag), the
// head of a PixMap. Pixel 1 of a bitmap is the foreground colour.
struct BitMap {
    void *baseAddr;
    int16_t rowBytes;
    Rect bounds;
};
enum { kPixMapFlag = 0x8000, kRowBytesMask = 0x3FFF };

struct ColorSpec {
    int16_t value;
    RGBColor rgb;
};
// A colour table: ctSize is the number of entries minus one; the entries follow.
struct ColorTable {
    int32_t ctSeed;
    int16_t ctFlags;
    int16_t ctSize;
    ColorSpec ctTable[1];
};
static_assert(sizeof(ColorSpec) == 8, "ColorSpec is four int16");
inline ColorSpec *ColorTableEntries(ColorTable *t) {
    return reinterpret_cast<ColorSpec *>(reinterpret_cast<unsigned char *>(t) + 8);
}

// An indexed (1, 2, 4, 8 bits, with pmTable) or direct (16, 32 bits) pixel map. The
// first three fields are those of BitMap. pmTable points at the table itself (inside
// the picture it came from, for pictures), so a change to it lasts.
struct PixMap {
    void *baseAddr;
    int16_t rowBytes;      // with kPixMapFlag set
    Rect bounds;
    int16_t pixelType;     // 0 indexed, 16 direct
    int16_t pixelSize;
    int16_t cmpCount;
    int16_t cmpSize;
    ColorTable *pmTable;
};

struct RegionRecord;
typedef RegionRecord *RgnHandle;

typedef Handle PicHandle;

// Drawing verbs of the shape procedures.
enum { kFrame = 0, kPaint = 1, kErase = 2, kInvert = 3, kFill = 4 };

// Transfer modes.
enum {
    srcCopy = 0, srcOr = 1, srcXor = 2, srcBic = 3,
    notSrcCopy = 4, notSrcOr = 5, notSrcXor = 6, notSrcBic = 7,
    patCopy = 8, patOr = 9, patXor = 10, patBic = 11,
    notPatCopy = 12, notPatOr = 13, notPatXor = 14, notPatBic = 15,
    transparent = 36   // bits copy: source pixels equal to the back colour are skipped
};

// Text faces.
enum { normal = 0, bold = 1, italic = 2, underline = 4 };
// Font families: 0 the system (heading) font, 1 the application font; 4 is fixed
// width, 20 and 21 serif. Others draw as the application font.
enum { kSystemFont = 0, kApplFont = 1, kMonoFont = 4, kSerifFont = 20 };
// Text justification of TETextBox.
enum { teFlushDefault = 0, teCenter = 1, teFlushRight = -1, teFlushLeft = -2 };

struct FontInfo {
    int16_t ascent, descent, widMax, leading;
};

typedef void (*QDTextProc)(int16_t byteCount, const void *text);
typedef void (*QDLineProc)(Point newPt);
typedef void (*QDRectProc)(int16_t verb, const Rect *r);
typedef void (*QDRRectProc)(int16_t verb, const Rect *r, int16_t ovalWidth, int16_t ovalHeight);
typedef void (*QDOvalProc)(int16_t verb, const Rect *r);
typedef void (*QDRgnProc)(int16_t verb, RgnHandle rgn);
typedef void (*QDBitsProc)(BitMap *src, const Rect *srcRect, const Rect *dstRect, int16_t mode, RgnHandle mask);
typedef void (*QDCommentProc)(int16_t kind, int16_t dataSize, Handle data);

struct QDProcs {
    QDTextProc textProc;
    QDLineProc lineProc;
    QDRectProc rectProc;
    QDRRectProc rRectProc;
    QDOvalProc ovalProc;
    QDRgnProc rgnProc;
    QDBitsProc bitsProc;
    QDCommentProc commentProc;
};

// The standard procedures, and a record filled with them.
void SetStdProcs(QDProcs *procs);
void StdText(int16_t byteCount, const void *text);
void StdLine(Point newPt);
void StdRect(int16_t verb, const Rect *r);
void StdRRect(int16_t verb, const Rect *r, int16_t ovalWidth, int16_t ovalHeight);
void StdOval(int16_t verb, const Rect *r);
void StdRgn(int16_t verb, RgnHandle rgn);
void StdBits(BitMap *src, const Rect *srcRect, const Rect *dstRect, int16_t mode, RgnHandle mask);
void StdComment(int16_t kind, int16_t dataSize, Handle data);

// The record must stay live while the port points at it; nullptr means standard.
void SetPortProcs(GrafPtr port, QDProcs *procs);
QDProcs *GetPortProcs(GrafPtr port);

// Ports.
void SetPort(GrafPtr port);
void GetPort(GrafPtr *port);
GrafPtr GetCurrentPort(void);
void GetWMgrPort(GrafPtr *port);          // the port of the whole screen
void GetPortBounds(GrafPtr port, Rect *r);  // its rectangle in local coordinates
// Bits per pixel of the port's pixel map (32 on the screen).
int16_t GetPortPixelDepth(GrafPtr port);
// The depth every port reports from now on (32 by default); pixels stay 32-bit. For
// tests of drawing meant for screens of fewer colours.
void SetReportedPixelDepth(int16_t bits);
void SetOrigin(int16_t h, int16_t v);
void LocalToGlobal(Point *pt);
void GlobalToLocal(Point *pt);
OSErr QDError(void);                      // status of the last picture or copy

// Clip region of the current port (a copy goes in and out).
void GetClip(RgnHandle rgn);
void SetClip(RgnHandle rgn);
void ClipRect(const Rect *r);

// Pen.
void MoveTo(int16_t h, int16_t v);
void Move(int16_t dh, int16_t dv);
void LineTo(int16_t h, int16_t v);
void Line(int16_t dh, int16_t dv);
void GetPen(Point *pt);
void PenSize(int16_t width, int16_t height);
void PenMode(int16_t mode);
void PenPat(const Pattern *pat);
void PenNormal(void);
void BackPat(const Pattern *pat);
void GetIndPattern(Pattern *pat, int16_t listID, int16_t index);  // 0 = the system list
enum { sysPatListID = 0 };

// Colours (16-bit channels).
void RGBForeColor(const RGBColor *c);
void RGBBackColor(const RGBColor *c);
void GetForeColor(RGBColor *c);
void GetBackColor(RGBColor *c);
void ForeColor(int32_t classic);   // blackColor 33, whiteColor 30, redColor 205 …
void BackColor(int32_t classic);
enum { blackColor = 33, whiteColor = 30, redColor = 205, greenColor = 341, blueColor = 409 };

// Shapes.
void FrameRect(const Rect *r);
void PaintRect(const Rect *r);
void EraseRect(const Rect *r);
void InvertRect(const Rect *r);
void FillRect(const Rect *r, const Pattern *pat);
void FrameRoundRect(const Rect *r, int16_t ovalWidth, int16_t ovalHeight);
void PaintRoundRect(const Rect *r, int16_t ovalWidth, int16_t ovalHeight);
void EraseRoundRect(const Rect *r, int16_t ovalWidth, int16_t ovalHeight);
void InvertRoundRect(const Rect *r, int16_t ovalWidth, int16_t ovalHeight);
void FillRoundRect(const Rect *r, int16_t ovalWidth, int16_t ovalHeight, const Pattern *pat);
void FrameOval(const Rect *r);
void PaintOval(const Rect *r);
void EraseOval(const Rect *r);
void FrameRgn(RgnHandle rgn);
void PaintRgn(RgnHandle rgn);
void EraseRgn(RgnHandle rgn);
void InvertRgn(RgnHandle rgn);
void FillRgn(RgnHandle rgn, const Pattern *pat);

// Moves the pixels of r by (dh, dv) within r; what is uncovered is erased with the back
// colour and added to updateRgn (when given).
void ScrollRect(const Rect *r, int16_t dh, int16_t dv, RgnHandle updateRgn);

// Bits: copies srcRect of src to dstRect of dst (scaled when the sizes differ). When
// dst is the current port's own bits (GetPortBitMapForCopyBits), this goes through
// the port's bit-copy procedure.
const BitMap *GetPortBitMapForCopyBits(GrafPtr port);
void CopyBits(BitMap *src, const BitMap *dst, const Rect *srcRect, const Rect *dstRect,
              int16_t mode, RgnHandle mask);

// Rectangles and points.
void SetRect(Rect *r, int16_t left, int16_t top, int16_t right, int16_t bottom);
void OffsetRect(Rect *r, int16_t dh, int16_t dv);
void InsetRect(Rect *r, int16_t dh, int16_t dv);
bool SectRect(const Rect *a, const Rect *b, Rect *out);   // false and empty when apart
void UnionRect(const Rect *a, const Rect *b, Rect *out);
bool PtInRect(Point pt, const Rect *r);
bool EmptyRect(const Rect *r);
bool EqualRect(const Rect *a, const Rect *b);
void SetPt(Point *pt, int16_t h, int16_t v);

// Regions: sets of pixels kept as lists of rectangles.
RgnHandle NewRgn(void);
void DisposeRgn(RgnHandle rgn);
void SetEmptyRgn(RgnHandle rgn);
void RectRgn(RgnHandle rgn, const Rect *r);
void SetRectRgn(RgnHandle rgn, int16_t left, int16_t top, int16_t right, int16_t bottom);
void CopyRgn(RgnHandle src, RgnHandle dst);
void UnionRgn(RgnHandle a, RgnHandle b, RgnHandle out);
void SectRgn(RgnHandle a, RgnHandle b, RgnHandle out);
void DiffRgn(RgnHandle a, RgnHandle b, RgnHandle out);
void XorRgn(RgnHandle a, RgnHandle b, RgnHandle out);
void OffsetRgn(RgnHandle rgn, int16_t dh, int16_t dv);
bool PtInRgn(Point pt, RgnHandle rgn);
bool RectInRgn(const Rect *r, RgnHandle rgn);   // true when they share a pixel
bool EmptyRgn(RgnHandle rgn);
bool EqualRgn(RgnHandle a, RgnHandle b);
void GetRegionBounds(RgnHandle rgn, Rect *bounds);
int32_t RegionRectCount(RgnHandle rgn);
void GetRegionRect(RgnHandle rgn, int32_t index, Rect *r);   // the rectangles, in order

// Text: counted strings of the module's 8-bit set, drawn at the pen, which advances.
void TextFont(int16_t family);
void TextFace(int16_t face);
void TextSize(int16_t pixels);    // 0 gives the default size 12
void TextMode(int16_t mode);
int16_t GetPortTextFont(GrafPtr port);
int16_t GetPortTextFace(GrafPtr port);
int16_t GetPortTextSize(GrafPtr port);
void DrawString(ConstStringPtr s);
void DrawText(const void *text, int16_t first, int16_t count);
void DrawChar(int16_t ch);
int16_t StringWidth(ConstStringPtr s);
int16_t TextWidth(const void *text, int16_t first, int16_t count);
int16_t CharWidth(int16_t ch);
void GetFontInfo(FontInfo *info);
int16_t GetAppFont(void);         // the default family for body text
int16_t GetSysFont(void);         // the family of headings and titles
// Draws text wrapped at word boundaries into box (erased first), clipped to it.
void TETextBox(const void *text, int32_t length, const Rect *box, int16_t just);

// Pictures in our own format (see pict_draw.cpp): 1-bit bitmaps, indexed pixel maps
// with a colour table, 32-bit pixel maps, placed in the picture's frame and scaled
// to dst. A damaged picture draws nothing and sets QDError to paramErr.
PicHandle GetPicture(int16_t id);
void DrawPicture(PicHandle pic, const Rect *dst);
bool GetPictureFrame(PicHandle pic, Rect *frame);
void KillPicture(PicHandle pic);

// Colour values.
uint32_t RGBToPixel(const RGBColor *c);     // 0x00BBGGRR from the high bytes
void PixelToRGB(uint32_t pixel, RGBColor *c); // each byte v becomes v * 257
