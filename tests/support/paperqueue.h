// A printer that behaves as a print queue without custom paper sizes: it holds one paper (A4 or
// Letter), upright at first, and keeps it when asked for any other, while turning the paper and
// changing the margins are taken. What it prints goes to a PDF file, to be read back with the
// tools of pdftools.h.
#pragma once

#include <QPageLayout>
#include <QPageSize>
#include <QPrintEngine>
#include <QPrinter>

namespace tl::test {

class PaperQueue : public QPrinter {
public:
    PaperQueue(QPageSize::PageSizeId paper, const QString& pdfFile) : QPrinter(QPrinter::HighResolution)
    {
        m_pdf.setOutputFormat(QPrinter::PdfFormat);
        m_pdf.setOutputFileName(pdfFile);
        m_pdf.setPageLayout(QPageLayout(QPageSize(paper), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
        m_engine.pdf = m_pdf.printEngine();
        m_engine.paper = paper;
        setEngines(&m_engine, m_pdf.paintEngine());
    }
    ~PaperQueue() override = default;

private:
    struct Engine : QPrintEngine {
        QPrintEngine* pdf = nullptr;
        QPageSize::PageSizeId paper = QPageSize::A4;

        void setProperty(PrintEnginePropertyKey key, const QVariant& value) override
        {
            if (key == PPK_QPageLayout && value.value<QPageLayout>().pageSize().id() != paper)
                return;
            if (key == PPK_QPageSize && value.value<QPageSize>().id() != paper)
                return;
            if (key == PPK_PageSize && value.toInt() != int(paper))
                return;
            if (key == PPK_CustomPaperSize || key == PPK_PaperName)
                return;
            pdf->setProperty(key, value);
        }
        QVariant property(PrintEnginePropertyKey key) const override { return pdf->property(key); }
        bool newPage() override { return pdf->newPage(); }
        bool abort() override { return pdf->abort(); }
        int metric(QPaintDevice::PaintDeviceMetric m) const override { return pdf->metric(m); }
        QPrinter::PrinterState printerState() const override { return pdf->printerState(); }
    };
    QPrinter m_pdf{QPrinter::HighResolution};
    Engine m_engine;
};

}  // namespace tl::test
