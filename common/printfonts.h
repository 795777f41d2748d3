// Faces of printed and PDF documents (reports, labels, receipts). Their ideographs have glyphs of
// their own: the screen's Noto CJK faces share the glyphs of 日, 金, 页 … with the Kangxi
// radicals, and a PDF's text layer then reads ⽇, ⾦, ⻚, so the file would not copy or search as
// typed. The Debian packages fonts-wqy-microhei and fonts-arphic-uming hold these faces.
#pragma once

#include <QString>

namespace tl::printfonts {

// In place of "微软雅黑": a sans-serif face.
inline QString sans() { return QStringLiteral("WenQuanYi Micro Hei"); }

// In place of "宋体": a Ming face whose Latin characters are exactly half as wide as its
// ideographs, so columns padded with blanks stay aligned (the receipts' face).
inline QString serif() { return QStringLiteral("AR PL UMing CN"); }

}  // namespace tl::printfonts
