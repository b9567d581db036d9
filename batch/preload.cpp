// The folder's next pictures decoded ahead of the user; see batch/preload.h.
//
// One worker thread reads the planned pictures one after the other, at a
// lower priority than the window's thread; the window's thread plans, takes
// and gives up. A job is shared between the two: the worker holds it while
// it reads, so that a job given up mid-read ends (and frees its picture) on
// the worker, without the window waiting for it.
#include "batch/preload.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "batch/background_read.h"
#include "core/image.h"
#include "shell/viewer_window.h"

namespace {

// Below the window's thread: a decode ahead must never make the picture on
// the screen, or the next key, wait for the processor.
constexpr int kNiceness = 10;

struct Job {
    std::shared_ptr<BackgroundRead> Read;
    bool Started = false;
    bool Finished = false;
};

class Preloader {
public:
    Preloader() : owner_(std::this_thread::get_id()) { worker_ = std::thread([this] { Work(); }); }
    ~Preloader() {
        BeforePictureBlock = nullptr;
        {
            std::lock_guard<std::mutex> hold(lock_);
            stopping_ = true;
            for (auto& j : jobs_) j->Read->Cancel();
            jobs_.clear();
        }
        work_.notify_all();
        worker_.join();
    }

    bool OnOwnerThread() const { return std::this_thread::get_id() == owner_; }

    void Plan(TViewerWindow& w, const std::vector<std::string>& paths, int64_t budget) {
        std::lock_guard<std::mutex> hold(lock_);
        std::vector<std::shared_ptr<Job>> kept;
        for (const std::string& p : paths) {
            auto same = [&](const std::shared_ptr<Job>& j) { return j->Read->Path == p; };
            if (std::any_of(kept.begin(), kept.end(), same)) continue;
            auto it = std::find_if(jobs_.begin(), jobs_.end(), same);
            if (it != jobs_.end()) {
                kept.push_back(*it);
                jobs_.erase(it);
            } else if (auto j = MakeJob(w, p)) {
                kept.push_back(std::move(j));
            }
        }
        for (auto& j : jobs_) j->Read->Cancel();   // planned no more
        Bury(jobs_);
        jobs_ = std::move(kept);
        // The budget, in plan order: a finished picture takes its block, one
        // not yet read what the picture on the screen takes, and a read
        // whose picture would not fit in what is left is not made.
        int64_t left = budget;
        const int64_t guess = std::max<int64_t>(w.BitsBlockSize(), 1);
        for (auto it = jobs_.begin(); it != jobs_.end();) {
            BackgroundRead& r = *(*it)->Read;
            const int64_t size = (*it)->Finished ? r.Host.BitsBlockSize() : guess;
            if (!(*it)->Started) r.Host.LargestBlock = std::max<int64_t>(left, 0);
            if (left <= 0 || ((*it)->Finished && size > left)) {
                r.Cancel();
                graveyard_.push_back(std::move(*it));
                it = jobs_.erase(it);
                continue;
            }
            left -= size;
            ++it;
        }
        work_.notify_all();
    }

    std::shared_ptr<Job> Take(const std::string& path) {
        std::lock_guard<std::mutex> hold(lock_);
        auto it = std::find_if(jobs_.begin(), jobs_.end(), [&](const std::shared_ptr<Job>& j) { return j->Read->Path == path; });
        if (it == jobs_.end()) return nullptr;
        std::shared_ptr<Job> j = *it;
        jobs_.erase(it);
        if (!j->Started) {
            // Not begun: the window's own read is as quick.
            j->Read->Cancel();
            return nullptr;
        }
        return j;
    }

    bool Ready(const std::string& path) {
        std::lock_guard<std::mutex> hold(lock_);
        for (auto& j : jobs_)
            if (j->Read->Path == path) return j->Finished && j->Read->Result;
        return false;
    }

    void CancelAll() {
        std::lock_guard<std::mutex> hold(lock_);
        for (auto& j : jobs_) j->Read->Cancel();
        Bury(jobs_);
        work_.notify_all();
    }

    // Freeing a picture's block gives its pages back one by one: some ms
    // for a photo, which the worker spends instead of the window.
    void FreeLater(std::shared_ptr<Job> j) {
        std::lock_guard<std::mutex> hold(lock_);
        graveyard_.push_back(std::move(j));
        work_.notify_all();
    }
    void FreeLater(uint8_t* block) {
        if (!block) return;
        std::lock_guard<std::mutex> hold(lock_);
        blocks_.push_back(block);
        work_.notify_all();
    }

    std::vector<std::string> WaitIdle() {
        std::unique_lock<std::mutex> hold(lock_);
        idle_.wait(hold, [&] {
            return !running_ && std::none_of(jobs_.begin(), jobs_.end(), [](const std::shared_ptr<Job>& j) { return !j->Started; });
        });
        std::vector<std::string> ready;
        for (auto& j : jobs_)
            if (j->Finished && j->Read->Result) ready.push_back(j->Read->Path);
        return ready;
    }

private:
    void Bury(std::vector<std::shared_ptr<Job>>& jobs) {
        for (auto& j : jobs) graveyard_.push_back(std::move(j));
        jobs.clear();
    }

    std::shared_ptr<Job> MakeJob(TViewerWindow& w, const std::string& path) {
        auto j = std::make_shared<Job>();
        j->Read = std::make_shared<BackgroundRead>();
        BackgroundRead& r = *j->Read;
        r.Path = path;
        static_cast<ViewerOptions&>(r.Host) = w;
        r.Host.PaletteDisplay = w.PaletteDisplay;
        r.Orient = true;
        r.KeepsToFile = true;
        return j;
    }

    void Work() {
        setpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)), kNiceness);
        std::unique_lock<std::mutex> hold(lock_);
        for (;;) {
            std::shared_ptr<Job> job;
            work_.wait(hold, [&] {
                if (stopping_ || !graveyard_.empty() || !blocks_.empty()) return true;
                for (auto& j : jobs_)
                    if (!j->Started) {
                        job = j;
                        return true;
                    }
                return false;
            });
            if (stopping_) return;
            if (!graveyard_.empty() || !blocks_.empty()) {
                std::vector<std::shared_ptr<Job>> dead = std::move(graveyard_);
                std::vector<uint8_t*> blocks = std::move(blocks_);
                graveyard_.clear();
                blocks_.clear();
                hold.unlock();
                dead.clear();
                for (uint8_t* b : blocks) std::free(b);
                hold.lock();
                continue;
            }
            job->Started = true;
            running_ = job;
            hold.unlock();
            job->Read->Run();
            hold.lock();
            job->Finished = true;
            running_.reset();
            job.reset();   // a job given up meanwhile frees its picture here
            idle_.notify_all();
        }
    }

    std::thread::id owner_;
    std::mutex lock_;
    std::condition_variable work_, idle_;
    std::vector<std::shared_ptr<Job>> jobs_;   // plan order
    std::shared_ptr<Job> running_;
    std::vector<std::shared_ptr<Job>> graveyard_;   // given up, freed by the worker
    std::vector<uint8_t*> blocks_;                  // the window's old blocks, the same
    bool stopping_ = false;
    std::thread worker_;
};

std::unique_ptr<Preloader>& ThePreloader() {
    static std::unique_ptr<Preloader> p;
    return p;
}

// The window makes a picture block of its own: it reads a file or an edit
// needs the memory, so what was read ahead is given up.
void GiveBackPreloads(int64_t) {
    Preloader* p = ThePreloader().get();
    if (p && p->OnOwnerThread()) p->CancelAll();
}

}  // namespace

int64_t PreloadBudget(int16_t megabytes) {
    if (megabytes == 0) return 0;
    if (megabytes > 0) return int64_t(megabytes) << 20;
    const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
    return pages > 0 && pageSize > 0 ? int64_t(pages) * pageSize / 8 : int64_t(256) << 20;
}

void PlanPreloads(TViewerWindow& w, const std::vector<std::string>& paths) {
    const int64_t budget = PreloadBudget(w.PreloadMemory);
    std::unique_ptr<Preloader>& p = ThePreloader();
    if (budget <= 0 || paths.empty()) {
        if (p) p->CancelAll();
        return;
    }
    if (!p) {
        p = std::make_unique<Preloader>();
        BeforePictureBlock = GiveBackPreloads;
    }
    p->Plan(w, paths, budget);
}

bool TakePreload(TViewerWindow& w, const std::string& path, int16_t format, int16_t& loaded) {
    Preloader* p = ThePreloader().get();
    if (!p) return false;
    std::shared_ptr<Job> j = p->Take(path);
    if (!j) return false;
    BackgroundRead& r = *j->Read;
    const bool cancelled = r.WaitShowing(w, format);
    // Yes to the cancel question keeps no picture, even one read meanwhile.
    if (cancelled || !r.Adoptable(w, format)) {
        p->FreeLater(std::move(j));
        if (!cancelled) return false;
        loaded = 0;
        return true;
    }
    // The picture on the screen until now is freed by the worker.
    w.EndBlockFill();
    p->FreeLater(w.ImageBits);
    w.ImageBits = nullptr;
    r.AdoptInto(w);
    loaded = r.Result;
    return true;
}

bool PreloadReady(const std::string& path) {
    Preloader* p = ThePreloader().get();
    return p && p->Ready(path);
}

void CancelPreloads() {
    if (Preloader* p = ThePreloader().get()) p->CancelAll();
}

std::vector<std::string> WaitForPreloads() {
    Preloader* p = ThePreloader().get();
    return p ? p->WaitIdle() : std::vector<std::string>();
}
