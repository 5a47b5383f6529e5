// A save of a server-held settings file that holds much the console does not
// read (what a newer console or another tool wrote), as the console makes it
// after reading the file:
//
//   S   the save: the console's entries written as a save writes them, what
//       the read kept put back in its places (TKeptElements::WriteBack), and
//       the document written out as text by pugixml;
//   B   in the same run, the same saved document built by hand, every
//       attribute and child in its place with nothing kept, and written out
//       by pugixml in the same way.
//
// Shapes (N = 100,000 by default):
//   attributes   1,000 entries, one of them with N foreign attributes between
//                and after the two it reads;
//   elements     1,000 entries with N foreign elements among them (and a
//                foreign attribute on each entry);
//   children     1,000 entries, one of them with N foreign children.
// Goals: S <= 1 s for each shape (median of the rounds, 5 by default), and
// S / B <= 10 (a save does the same work as writing the document, and the
// put-back a walk of what was kept).
//
// Run: build/bench/keptsave/bench_keptsave [rounds [N]]
// KEPTSAVE_BENCH_PLANT_MS=<ms> adds a busy wait of that many milliseconds to
// each timed save: a known cost the goal lines must read as "missed".
#include "BenchGoals.h"
#include "BenchStats.h"
#include "LatenessProbe.h"

#include "core/KeptElements.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLocale>

#include <pugixml.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kEntries = 1000;

double Ms(const QElapsedTimer &t) { return double(t.nsecsElapsed()) / 1e6; }

enum class Shape { Attributes, Elements, Children };

const char *ShapeName(Shape s)
{
    return s == Shape::Attributes ? "foreign attributes on one entry"
           : s == Shape::Elements ? "foreign elements among the entries"
                                  : "foreign children in one entry";
}

// An entry ("entry", told by its name, reading "name" and "text") with
// `attributes` foreign attributes around the two read and `children`
// foreign children; `foreignAttribute` gives it one more foreign attribute.
void AppendEntry(std::string &s, int i, int attributes, int children, bool foreignAttribute)
{
    s += "<entry";
    const int before = attributes / 2;
    for (int a = 0; a < before; ++a)
        s += " a" + std::to_string(a) + "=\"" + std::to_string(a) + "\"";
    s += " name=\"e" + std::to_string(i) + "\"";
    for (int a = before; a < attributes; ++a)
        s += " a" + std::to_string(a) + "=\"" + std::to_string(a) + "\"";
    s += " text=\"text of " + std::to_string(i) + "\"";
    if (foreignAttribute)
        s += " colour=\"c" + std::to_string(i) + "\"";
    if (children == 0) {
        s += "/>";
        return;
    }
    s += ">";
    for (int c = 0; c < children; ++c)
        s += "<note n=\"" + std::to_string(c) + "\"/>";
    s += "</entry>";
}

// The file as the server holds it; also what the save must write.
std::string File(Shape shape, int n)
{
    std::string s = "<qiv>";
    const int between = shape == Shape::Elements ? n / kEntries : 0;
    for (int i = 0; i < kEntries; ++i) {
        const bool big = i == kEntries / 2;
        AppendEntry(s, i, shape == Shape::Attributes && big ? n : 0, shape == Shape::Children && big ? n : 0,
                    shape == Shape::Elements);
        for (int k = 0; k < between; ++k)
            s += "<extra i=\"" + std::to_string(i) + "\" k=\"" + std::to_string(k) + "\"/>";
    }
    return s + "</qiv>";
}

const TKeptElements::TReading &EntryReading()
{
    static const TKeptElements::TReading entry = [] {
        TKeptElements::TReading r = TKeptElements::Attributes({"name", "text"});
        r.key = [](const pugi::xml_node &e) { return TKeptElements::AttributeKey(e, "name"); };
        return r;
    }();
    return entry;
}

TKeptElements::TReading FileReading()
{
    TKeptElements::TReading r;
    r.element = [](const pugi::xml_node &c) {
        return std::string(c.name()) == "entry" ? &EntryReading() : nullptr;
    };
    return r;
}

struct TText : pugi::xml_writer {
    std::string text;
    void write(const void *data, size_t size) override { text.append(static_cast<const char *>(data), size); }
};

std::string Written(const pugi::xml_document &doc)
{
    TText out;
    doc.save(out, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    return out.text;
}

bool Measure(Shape shape, int n, int rounds, double plantMs, BenchGoals &goals)
{
    const std::string file = File(shape, n);
    pugi::xml_document read;
    if (!read.load_buffer(file.data(), file.size()))
        return false;
    QElapsedTimer t;
    t.start();
    TKeptElements kept;
    kept.Keep(read.document_element(), FileReading());
    const double keepMs = Ms(t);
    std::vector<double> saves, bares;
    std::string saved, bare;
    for (int round = 0; round < rounds; ++round) {
        t.restart();
        {
            // What the console writes: its entries, then what was kept.
            pugi::xml_document doc;
            pugi::xml_node root = doc.append_child("qiv");
            for (int i = 0; i < kEntries; ++i) {
                pugi::xml_node e = root.append_child("entry");
                e.append_attribute("name") = ("e" + std::to_string(i)).c_str();
                e.append_attribute("text") = ("text of " + std::to_string(i)).c_str();
            }
            kept.WriteBack(root);
            saved = Written(doc);
        }
        if (plantMs > 0)
            BusyWait(plantMs);
        saves.push_back(Ms(t));
        t.restart();
        {
            // The same document, built whole by hand.
            pugi::xml_document doc;
            pugi::xml_node root = doc.append_child("qiv");
            for (pugi::xml_node c = read.document_element().first_child(); c; c = c.next_sibling()) {
                pugi::xml_node e = root.append_child(c.name());
                for (pugi::xml_attribute a = c.first_attribute(); a; a = a.next_attribute())
                    e.append_attribute(a.name()) = a.value();
                for (pugi::xml_node g = c.first_child(); g; g = g.next_sibling())
                    e.append_child(g.name()).append_attribute("n") = g.attribute("n").value();
            }
            bare = Written(doc);
        }
        bares.push_back(Ms(t));
    }
    const double sm = Median(saves), bm = Median(bares);
    const std::string count = QLocale(QLocale::English).toString(n).toStdString();
    const std::string name = count + " " + ShapeName(shape);
    std::printf("%s: read and kept %.1f ms, save S median %.1f ms, pugixml B median %.1f ms (%d rounds, %zu bytes)\n",
                name.c_str(), keepMs, sm, bm, rounds, saved.size());
    if (saved != file || bare != file || bm <= 0) {
        std::fprintf(stderr, "nothing measured: the save %s the file, the baseline %s\n",
                     saved == file ? "wrote" : "did not write", bare == file ? "did" : "did not");
        return false;
    }
    goals.atMost("save, " + name + " (median)", sm, 1000, "ms");
    goals.atMost("save / pugixml writing it (median), " + name, sm / bm, 10, "x");
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const int n = argc > 2 ? std::max(kEntries, std::atoi(argv[2])) : 100000;
    const double plantMs = qEnvironmentVariableIsSet("KEPTSAVE_BENCH_PLANT_MS")
                               ? std::clamp(qEnvironmentVariable("KEPTSAVE_BENCH_PLANT_MS").toDouble(), 0.0, 100000.0)
                               : 0.0;
    BenchGoals goals;
    for (const Shape s : {Shape::Attributes, Shape::Elements, Shape::Children})
        if (!Measure(s, n, rounds, plantMs, goals))
            return 2;
    return goals.print();
}
