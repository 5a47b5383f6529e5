// The judgement of a writing request's reply as the console makes it after
// a request of one section per job (printing, manifests, several jobs
// marked at once): 5,000 and 20,000 "job" sections sent, each answered
// "SUCCESS" in a section of its own.
//
//   J   what the main thread does once the reply is in: RequestSent over the
//       request (names, commands and job numbers) and the judgement of the
//       reply as the link reads it (JudgeOwnReply: JudgeReply, and whether
//       the reply answers another request);
//   B   in the same run, a bare walk doing the same work by hand: the
//       request's sections read into a vector, then the reply's sections
//       walked beside them, each name compared and its STATUS, command and
//       job number read and compared.
//   Goals: J of 20,000 sections <= 50 ms, and J / B <= 4 (medians of the
//   rounds, 21 by default) at each size.
//
// Then two shapes of a reply that carries more than was sent, as a faulty
// server or network gives it: 100,000 sections sent and
//   twice     the whole answer given twice (100,000 copies, each of a job
//             sent), and
//   unsent    100,000 further copies each naming a job that was not sent;
// each copy is matched with the sent section of its job number. B walks the
// sections as above and looks each copy's job number up in a table of the
// sent ones. Goals: J <= 100 ms for each shape, and J / B <= 4.
//
// Run: build/bench/judgement/bench_judgement [rounds [sections ...]]
// (sections given: the plain shape at those sizes, the copies at the largest)
// JUDGEMENT_BENCH_PLANT_MS=<ms> adds a busy wait of that many milliseconds
// to each timed judgement: a known cost the goal lines must read as
// "missed".
#include "BenchGoals.h"
#include "BenchStats.h"
#include "LatenessProbe.h"

#include "core/ReplyJudgement.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLocale>

#include <pugixml.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

double Ms(const QElapsedTimer &t) { return double(t.nsecsElapsed()) / 1e6; }

std::string Request(int sections)
{
    std::string s = "<qiv><version version=\"1.0\"/>";
    for (int i = 0; i < sections; ++i)
        s += "<job command=\"printconnote\" book=\"" + std::to_string(100000 + i)
             + "\" bday=\"1261212\" printer=\"Dock 2\"/>";
    return s + "</qiv>";
}

// What the reply carries besides one answer of each section sent.
enum class Copies { None, Twice, Unsent };

const char *CopiesName(Copies c)
{
    return c == Copies::Twice ? "the whole answer twice" : c == Copies::Unsent ? "copies of unsent jobs" : "";
}

std::string Answer(int book)
{
    return "<job command=\"printconnote\" book=\"" + std::to_string(book)
           + "\" bday=\"1261212\" STATUS=\"SUCCESS\" printed=\"1\"/>";
}

std::string Reply(int sections, Copies copies = Copies::None)
{
    std::string s = "<qiv>";
    for (int i = 0; i < sections; ++i)
        s += Answer(100000 + i);
    if (copies != Copies::None)
        for (int i = 0; i < sections; ++i)
            s += Answer((copies == Copies::Twice ? 100000 : 900000) + i);
    return s + "</qiv>";
}

bool Same(const char *a, const char *b) { return qstricmp(a, b) == 0; }

// The bare walk: how many sections were done.
int Bare(const pugi::xml_document &request, const pugi::xml_document &reply)
{
    struct Sent {
        const char *name, *command;
        long long book;
    };
    std::vector<Sent> sent;
    for (pugi::xml_node c = request.document_element().first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && !Same(c.name(), "version"))
            sent.push_back({c.name(), c.attribute("command").value(), c.attribute("book").as_llong()});
    int done = 0;
    size_t i = 0;
    pugi::xml_node c = reply.document_element().first_child();
    for (; c && i < sent.size(); c = c.next_sibling()) {
        if (c.type() != pugi::node_element || !Same(c.name(), sent[i].name))
            continue;
        const char *command = c.attribute("command").value();
        if (Same(c.attribute("STATUS").value(), "SUCCESS") && !Same(command, "ERROR")
            && Same(command, sent[i].command) && c.attribute("book").as_llong() == sent[i].book)
            ++done;
        ++i;
    }
    if (!c)
        return done;
    // The copies: each looked up by its job number; one of a job sent that
    // refuses undoes that job.
    std::unordered_map<long long, size_t> sentOfBook;
    sentOfBook.reserve(sent.size());
    for (size_t k = 0; k < sent.size(); ++k)
        sentOfBook.emplace(sent[k].book, k);
    for (; c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element)
            continue;
        const auto found = sentOfBook.find(c.attribute("book").as_llong());
        if (found != sentOfBook.end() && Same(c.name(), sent[found->second].name)
            && (!Same(c.attribute("STATUS").value(), "SUCCESS") || Same(c.attribute("command").value(), "ERROR")))
            --done;
    }
    return done;
}

bool Measure(int sections, int rounds, double plantMs, BenchGoals &goals, Copies copies = Copies::None)
{
    pugi::xml_document request, reply;
    const std::string req = Request(sections), rep = Reply(sections, copies);
    if (!request.load_string(req.c_str()) || !reply.load_string(rep.c_str()))
        return false;
    std::vector<double> judged, bare;
    bool allDone = true;
    int bareDone = 0;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer t;
        t.start();
        bool another = true;
        const TReplyJudgement j = JudgeOwnReply(RequestSent(request), reply, TReplyContract::Status, another);
        if (plantMs > 0)
            BusyWait(plantMs);
        judged.push_back(Ms(t));
        allDone = allDone && j.ok && !another;
        t.restart();
        bareDone = Bare(request, reply);
        bare.push_back(Ms(t));
    }
    const double jm = Median(judged), bm = Median(bare);
    const std::string n = QLocale(QLocale::English).toString(sections).toStdString();
    const std::string shape = copies == Copies::None ? n + " sections" : n + " sections, " + CopiesName(copies);
    std::printf("%s: judgement J median %.3f ms, bare walk B median %.3f ms (%d rounds)\n", shape.c_str(), jm, bm,
                rounds);
    if (!allDone || bareDone != sections || bm <= 0) {
        std::fprintf(stderr, "nothing measured: the judgement %s, the bare walk found %d of %d done\n",
                     allDone ? "found every section done" : "refused a section", bareDone, sections);
        return false;
    }
    if (copies != Copies::None) {
        goals.atMost("judgement, " + n + " + " + n + " copies, " + (copies == Copies::Twice ? "twice" : "unsent")
                         + " (median)",
                     jm, 100, "ms");
        goals.atMost("judgement / bare walk (median), " + shape, jm / bm, 4, "x");
        return true;
    }
    if (sections == 20000)
        goals.atMost("judgement of " + n + " sections (median)", jm, 50, "ms");
    goals.atMost("judgement / bare walk (median), " + n + " sections", jm / bm, 4, "x");
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const int rounds = argc > 1 ? std::max(5, std::atoi(argv[1])) : 21;
    std::vector<int> sizes;
    for (int i = 2; i < argc; ++i)
        sizes.push_back(std::max(1, std::atoi(argv[i])));
    const bool sized = !sizes.empty();
    if (!sized)
        sizes = {5000, 20000};
    const double plantMs = qEnvironmentVariableIsSet("JUDGEMENT_BENCH_PLANT_MS")
                               ? std::clamp(qEnvironmentVariable("JUDGEMENT_BENCH_PLANT_MS").toDouble(), 0.0, 10000.0)
                               : 0.0;
    BenchGoals goals;
    for (int n : sizes)
        if (!Measure(n, rounds, plantMs, goals))
            return 2;
    const int copied = sized ? *std::max_element(sizes.begin(), sizes.end()) : 100000;
    for (const Copies c : {Copies::Twice, Copies::Unsent})
        if (!Measure(copied, rounds, plantMs, goals, c))
            return 2;
    return goals.print();
}
