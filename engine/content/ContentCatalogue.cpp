/*
 * Loads game content in steps spread over frames: catalogues are fetched, keys or labels resolved
 * to assets, missing bundles downloaded into a disk cache, and assets, scenes or instances built
 * from the cached bytes. Each async call creates a state and a coroutine and queues them; frame
 * hooks step the queue, so neither the work nor the callbacks run inside the call. Operations
 * share running downloads by SHA-256 and loaded assets by key and bundle version. A succeeded
 * operation that holds assets is kept until it is released or the object it watches is gone.
 */
#include "engine/content/ContentCatalogue.h"

#include <algorithm>
#include <coroutine>
#include <deque>
#include <exception>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "engine/content/BackgroundDigest.h"
#include "engine/content/BundleCache.h"
#include "engine/content/CatalogueFile.h"
#include "engine/content/ObjectTemplate.h"
#include "engine/content/OperationState.h"
#include "engine/content/Sha256.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/data/Json.h"
#include "engine/data/SceneData.h"
#include "engine/data/Settings.h"
#include "engine/log/Log.h"
#include "engine/net/HttpClient.h"

namespace engine {

namespace fs = std::filesystem;
using detail::OperationState;

namespace {

constexpr std::string_view kSceneKind = "scene";
// Acquire compares this with the number of assets already being loaded above the current one. The
// asset asked for starts at 0, so a line of 65 nested assets still loads and the 66th is refused.
constexpr int kMaxDependencyDepth = 64;

std::vector<std::string> AllowedSchemes() {
    return {"file", "http", "https"};
}

// "<scheme>://host/a/b/catalog.json?x" -> "<scheme>://host/a/b": bundles are relative to the catalogue.
std::string FolderOf(std::string_view url) {
    // The query and fragment go first, because a slash inside them would otherwise count as the
    // last one: "a/c.json?x=1/2" must give "a", not "a/c.json?x=1". An address without any slash
    // comes back whole.
    const std::size_t cut = url.find_first_of("?#");
    if (cut != std::string_view::npos) url = url.substr(0, cut);
    const std::size_t slash = url.find_last_of('/');
    return std::string(slash == std::string_view::npos ? url : url.substr(0, slash));
}

std::string Quoted(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

std::string InvalidKey(std::string_view key) {
    return "InvalidKeyException: no asset or label in the loaded content catalogues, Key=" + std::string(key);
}

std::string DescribeHttpFailure(const HttpResponse& response, ErrorKind kind) {
    std::string text = response.error.empty() ? "transfer failed" : response.error;
    // A status error's text is the status line, which carries the code; only a bare one lacks it.
    if (kind == ErrorKind::Protocol && response.error.empty() && response.responseCode > 0) {
        text = "HTTP " + std::to_string(response.responseCode) + " " + text;
    }
    return text;
}

// One catalogue as loaded: immutable, shared with the operations that resolved keys in it, so replacing
// it never pulls the ground from under them. The parsed file is shared by every load of the same bytes.
struct LoadedCatalogue {
    std::string id;
    std::string folderUrl;
    std::string textHash;
    std::shared_ptr<const CatalogueFile> file;
};

// The asset pointer points into the catalogue's parsed file, so the two travel together: the
// shared catalogue keeps the pointer valid across frames, even when an update installs a newer
// version meanwhile.
struct Resolved {
    std::shared_ptr<const LoadedCatalogue> catalogue;
    const CatalogueAsset* asset = nullptr;
};

// Holds a copy of the bundle's record and its full address, so it can be used without the
// catalogue it came from.
struct NeededBundle {
    CatalogueBundle bundle;
    std::string url;
};

// A loaded asset with the loaded assets it depends on.
struct AssetEntry {
    std::string key;
    std::string kind;
    std::string version;  // the bundle's SHA-256
    std::unique_ptr<Asset> asset;
    // Holding the dependencies here keeps them loaded for as long as this asset is; when the last
    // holder of the asset lets go, they are let go in turn.
    std::vector<std::shared_ptr<AssetEntry>> dependencies;
};

// One bundle download, shared by every operation that needs the bundle while it runs. The bytes are
// hashed as they are written to the temporary file, so they cross the disk once: a small bundle right in
// the write, a large one on a thread of its own, in parallel with the transfer.
struct Fetch {
    // The limit itself counts as large: a bundle of exactly 1,048,576 bytes is hashed in the
    // background, one of 1,048,575 in the write.
    static constexpr std::uint64_t kBackgroundDigestBytes = 1024 * 1024;

    std::string sha256;
    std::string path;
    std::uint64_t size = 0;
    fs::path temp;
    // Stays unset when the cache could not be prepared; such a fetch is marked done from the start
    // and never enters the map of running downloads.
    HttpOperation http;
    // One of the two digests is set for a started download, chosen by the bundle's size. They are
    // shared because the transfer's byte callback keeps its own reference.
    std::shared_ptr<Sha256> digest;
    std::shared_ptr<BackgroundDigest> backgroundDigest;
    // Set once the file is committed or the failure is recorded, not when the transfer ends:
    // hashing and the commit come in between. The fields ok, errorKind and error are final from
    // then on.
    bool done = false;
    bool ok = false;
    ErrorKind errorKind = ErrorKind::None;
    std::string error;

    // A failed fetch counts as nothing. A running one is capped at the declared size, so the sum
    // over a wait cannot exceed what it needs and progress stays within 0 to 1.
    std::uint64_t Received() const {
        if (done) return ok ? size : 0;
        if (!http.Valid()) return 0;
        return std::min<std::uint64_t>(http.Response().bytesReceived, size);
    }
};

// The bundles one operation waits for.
struct BundleWait {
    std::vector<std::shared_ptr<Fetch>> fetches;
    // Total declared bytes of the bundles that were not in the cache when the wait began; cached
    // ones are in neither this sum nor the list.
    std::uint64_t needed = 0;

    // True for an empty list, so an operation whose bundles are all cached goes on without
    // suspending. A failed fetch counts as done, which means a failure is looked at only after the
    // other fetches have ended too.
    bool Done() const {
        return std::all_of(fetches.begin(), fetches.end(), [](const auto& f) { return f->done; });
    }
    const Fetch* FirstFailure() const {
        for (const auto& f : fetches) {
            if (f->done && !f->ok) return f.get();
        }
        return nullptr;
    }
    // With bundles of 300 and 100 bytes and 100 bytes received so far, this gives 100 / 400 =
    // 0.25. The zero case covers nothing being missing and avoids dividing by zero.
    float Progress() const {
        if (needed == 0) return 1;
        std::uint64_t received = 0;
        for (const auto& f : fetches) received += f->Received();
        return static_cast<float>(static_cast<double>(received) / static_cast<double>(needed));
    }
};

// The body of one catalogue operation: a coroutine that reads straight through its steps, checking the
// outcome of each. The catalogue runs it first in a frame hook after the call that asked (so nothing
// completes during that call) and resumes it in later hooks once what it waits for is ready.
class Flow {
public:
    struct promise_type {
        std::function<bool()> ready;  // what the suspended flow waits for
        std::exception_ptr exception;

        Flow get_return_object() { return Flow(Handle::from_promise(*this)); }
        // Suspending at both ends leaves the frame's lifetime to the Flow: the body does not start
        // inside the call that creates it, and after the body ends the frame remains, so done()
        // and the stored exception can still be read until Reset destroys it.
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        // Also serves "co_return Fail(...)": the operand is a void expression, which is evaluated
        // first and then ends the flow through here.
        void return_void() noexcept {}
        // The exception is kept rather than thrown out of resume(), so it does not break the loop
        // over the other operations. The coroutine counts as done afterwards, and Advance turns
        // the exception into a failed state.
        void unhandled_exception() noexcept { exception = std::current_exception(); }
    };
    using Handle = std::coroutine_handle<promise_type>;

    Flow() = default;
    explicit Flow(Handle handle) : handle_(handle) {}
    // Leaves the source empty, so exactly one Flow destroys the coroutine frame.
    Flow(Flow&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
    Flow& operator=(Flow&& other) noexcept {
        if (this != &other) {
            Reset();
            handle_ = std::exchange(other.handle_, {});
        }
        return *this;
    }
    Flow(const Flow&) = delete;
    Flow& operator=(const Flow&) = delete;
    ~Flow() { Reset(); }

    bool Running() const { return handle_ && !handle_.done(); }
    // Resumes the flow when what it waits for is ready; true when it ran.
    bool Step() {
        // Call this only while Running() holds: an empty Flow has no promise, and resuming a
        // finished coroutine is undefined behaviour.
        auto& promise = handle_.promise();
        if (promise.ready && !promise.ready()) return false;
        // Cleared before resuming, because the body may reach another co_await and store its next
        // condition here; clearing it afterwards would wipe that one and the flow would go on
        // without waiting.
        promise.ready = nullptr;
        handle_.resume();
        return true;
    }
    std::exception_ptr TakeException() { return std::exchange(handle_.promise().exception, nullptr); }
    // Destroys the suspended flow and everything it holds (an abandoned download ends with it).
    void Reset() {
        // Works for a suspended and for a finished frame alike. The destructors of the flow's
        // locals run here, which drops its references to shared fetches and assets.
        if (handle_) handle_.destroy();
        handle_ = {};
    }

private:
    Handle handle_;
};

// `co_await Until{ready}` inside a Flow: goes on at once when `ready` holds, else in the first frame hook
// in which it does.
struct Until {
    std::function<bool()> ready;

    // Tested once before suspending; when it fails, the same predicate is tested again in each
    // hook by Step. A predicate may therefore have side effects, as the progress report in Arrival
    // does, but they must bear repetition.
    bool await_ready() const { return ready(); }
    void await_suspend(Flow::Handle flow) { flow.promise().ready = ready; }
    void await_resume() const noexcept {}
};

struct PendingOp {
    std::shared_ptr<OperationState> state;
    Flow flow;  // declared last: destroyed first, while the state it refers to still lives
};

// Together with std::equal_to<> this lets the asset map be searched by string_view without
// building a std::string for the lookup.
struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

}  // namespace

struct ContentCatalogue::Impl final : AssetSource {
    World& world;
    BundleCache cache;
    // The order matters: when two catalogues list the same key, the earlier one answers for it.
    std::vector<std::shared_ptr<const LoadedCatalogue>> catalogues;
    // Parsed catalogue files by the SHA-256 of their text: the same bytes are parsed once.
    std::unordered_map<std::string, std::weak_ptr<const CatalogueFile>> parsedByHash;
    std::unordered_map<std::string, Loader> loaders;
    // Loaded assets by key, one per bundle version still held.
    std::unordered_map<std::string, std::vector<std::weak_ptr<AssetEntry>>, TextHash, std::equal_to<>>
        entries;
    std::map<std::string, std::shared_ptr<Fetch>> fetches;  // in flight, by SHA-256
    std::vector<std::shared_ptr<PendingOp>> pending;
    std::vector<std::shared_ptr<OperationState>> announce;  // completed, callbacks to run
    std::vector<std::shared_ptr<OperationState>> retained;  // succeeded, holding something, not released
    std::vector<int> hooks;
    // Scene loads not yet handed to the scene manager, in the order they were asked for.
    std::deque<const OperationState*> sceneOrder;

    explicit Impl(World& w) : world(w), cache(Settings::Current().cacheFolder) {
        // The built-in loader for templates. Passing this Impl as the asset source lets the
        // document look up other assets through FindAsset, so what it refers to must be loaded
        // before the loader runs; Acquire sees to that.
        loaders[std::string(ObjectTemplate::kAssetType)] = [this](
                                                               std::string_view bytes, const std::string& key,
                                                               std::string& error) -> std::unique_ptr<Asset> {
            auto document = SceneDocument::Parse(bytes, key, error, this);
            if (!document) return nullptr;
            if (!document->isTemplate()) {
                error = key + " is not a template document";
                return nullptr;
            }
            return std::make_unique<ObjectTemplate>(std::move(document));
        };
        // Downloads are polled before the operations are stepped, so a bundle that arrived is
        // committed and the flow waiting for it resumes in the same hook. The hook after the tasks
        // only steps operations; it does not look at transfers.
        hooks.push_back(world.AddHook(FramePhase::FrameStart, [this] {
            PollFetches();
            Advance();
        }));
        hooks.push_back(world.AddHook(FramePhase::AfterTasks, [this] { Advance(); }));
    }

    ~Impl() override {
        // Hooks go first, so none can call into a catalogue being torn down. Flows are then
        // destroyed before their states are invalidated, and last come the downloads, whose
        // temporary files are of no use half written.
        for (int id : hooks) world.RemoveHook(id);
        // Handles may outlive the catalogue; they read as released.
        for (auto& r : retained) Invalidate(*r);
        for (auto& p : pending) {
            p->flow.Reset();
            Invalidate(*p->state);
        }
        for (auto& [sha, fetch] : fetches) {
            if (!fetch->done) fetch->http.Abort();
            std::error_code ignored;
            fs::remove(fetch->temp, ignored);
        }
    }

    // Turns the state into one that reads as released and drops what it kept alive: assets,
    // result, callbacks and the watched object. It does not stop a flow that is still pending;
    // Advance sees the cleared valid flag and does that.
    static void Invalidate(OperationState& state) {
        state.valid = false;
        state.held.clear();
        state.result.reset();
        state.callbacks.clear();
        state.observe = nullptr;
        state.watch.reset();
    }

    // ---------------------------------------------------------------------------------------------------
    // Operations

    std::shared_ptr<OperationState> Start(std::string debugName) {
        // The state is made before the flow because the flow only takes a reference to it. Run
        // then stores both together, which keeps that reference valid while the flow exists.
        auto state = std::make_shared<OperationState>();
        state->debugName = std::move(debugName);
        return state;
    }
    void Run(const std::shared_ptr<OperationState>& state, Flow flow) {
        auto op = std::make_shared<PendingOp>();
        op->state = state;
        op->flow = std::move(flow);
        pending.push_back(std::move(op));
    }

    static void Fail(OperationState& state, ErrorKind kind, std::string text,
                     LogLevel level = LogLevel::Error) {
        // Logged before the text is moved into the state.
        Log::Write(level, text);
        state.Fail(kind, std::move(text));
    }

    // Steps every operation (not the ones started meanwhile), then runs due callbacks and sweeps holds.
    void Advance() {
        // Taken up front, since a step can run a loader or a per-item callback that starts
        // operations. Those are appended and get their first step in the next hook.
        const std::size_t count = pending.size();
        for (std::size_t i = 0; i < count; ++i) {
            // A copy, not a reference: an operation started during the step may make the vector
            // reallocate.
            auto op = pending[i];
            if (!op->flow.Running()) continue;
            // Released while pending. Destroying the flow gives up its references to shared
            // fetches, so a download nobody else wants is aborted in the next PollFetches. The
            // flow is not resumed, hence nothing is loaded or instantiated for a handle that was
            // given up.
            if (!op->state->valid) {
                op->flow.Reset();
                std::erase(sceneOrder, op->state.get());
                continue;
            }
            if (!op->flow.Step()) continue;
            // The flow has ended early, possibly before it gave up its turn among the scenes, so
            // the turn is taken back here. For operations that are not scene loads the erase finds
            // nothing.
            if (auto exception = op->flow.TakeException()) {
                std::erase(sceneOrder, op->state.get());
                try {
                    std::rethrow_exception(exception);
                } catch (const std::exception& e) {
                    Fail(*op->state, ErrorKind::InvalidData, op->state->debugName + " failed: " + e.what());
                } catch (...) {
                    Fail(*op->state, ErrorKind::InvalidData, op->state->debugName + " failed");
                }
            }
            // A finished state ends the operation even if its flow is still suspended.
            if (!op->flow.Running() || op->state->done()) {
                op->flow.Reset();
                Completed(op->state);
            }
        }
        // Operations started during the loop are suspended at their beginning, which counts as
        // running, so they stay. Callbacks come after this, when every step of the pass is over.
        std::erase_if(pending, [](const auto& op) { return !op->flow.Running(); });
        RunCallbacks();
        Sweep();
    }

    // Retains the state only when it succeeded and has something to keep alive or to watch. A
    // plain download or size query is not retained and lives on through its handle alone. Failed
    // and ended states are still announced so that their callbacks can run.
    void Completed(const std::shared_ptr<OperationState>& state) {
        const bool holds = !state->held.empty() || state->watch.wasAssigned();
        if (state->outcome.succeeded() && holds &&
            std::find(retained.begin(), retained.end(), state) == retained.end()) {
            retained.push_back(state);
        }
        announce.push_back(state);
    }

    void RunCallbacks() {
        // The list is taken over first and the member left empty, so the loop works on a list of
        // its own while callbacks call back into the catalogue.
        auto due = std::move(announce);
        announce.clear();
        for (auto& state : due) {
            if (!state->valid || !state->callbacksDue) continue;
            // The flag is cleared and the callbacks are moved out before the first call. That way
            // a callback releasing its own handle, which clears the state's list, does not destroy
            // the function that is running.
            state->callbacksDue = false;
            auto callbacks = std::move(state->callbacks);
            state->callbacks.clear();
            const AsyncOperationHandle handle(state);
            for (auto& callback : callbacks) {
                try {
                    callback(handle);
                } catch (const std::exception& e) {
                    Log::Error("Exception in a content completion callback of " + state->debugName + ": " +
                               e.what());
                } catch (...) {
                    Log::Error("Exception in a content completion callback of " + state->debugName);
                }
                // A callback released the operation; the remaining ones would get a handle that no
                // longer holds anything.
                if (!state->valid) break;
            }
        }
    }

    // A tracked scene or instance that is gone takes its hold with it.
    void Sweep() {
        std::erase_if(retained, [](const std::shared_ptr<OperationState>& r) {
            if (!r->valid) return true;
            // An assigned watch that now reads as null means the object was destroyed elsewhere,
            // for instance a scene that was unloaded. States without a watch, such as loaded
            // assets, stay until they are released explicitly.
            if (r->watch.wasAssigned() && !r->watch) {
                Invalidate(*r);
                return true;
            }
            return false;
        });
    }

    void Release(const std::shared_ptr<OperationState>& state) {
        // Serves finished and pending operations. For a pending one nothing is retained yet, and
        // invalidating it is what makes Advance drop the flow.
        std::erase(retained, state);
        // Set for instances made by Instantiate, so releasing one destroys it. Releasing a scene's
        // handle only lets go of its assets and leaves the scene alone. The object is read before
        // Invalidate resets the watch.
        if (state->destroyWatchOnRelease) {
            if (auto* instance = dynamic_cast<GameObject*>(state->watch.object())) world.Destroy(instance);
        }
        Invalidate(*state);
    }

    // ---------------------------------------------------------------------------------------------------
    // Catalogues

    HttpOperation FetchText(const std::string& url) {
        HttpRequest request;
        request.url = url;
        request.allowedSchemes = AllowedSchemes();
        // The same limit as the JSON parser's default, so a catalogue too large to parse is
        // already refused during the transfer.
        request.maxResponseBytes = data::JsonLimits{}.maxBytes;
        return world.Service<engine::HttpClient>().Send(std::move(request));
    }

    std::shared_ptr<const LoadedCatalogue> FindCatalogue(std::string_view id) const {
        for (const auto& c : catalogues) {
            if (c->id == id) return c;
        }
        return nullptr;
    }

    // A fetched catalogue as loaded: bytes already parsed (for this or another address) are not parsed
    // again. Null with the error's kind and a text naming the address when it is unusable.
    std::shared_ptr<const LoadedCatalogue> ParseCatalogue(const std::string& id, const HttpOperation& http,
                                                          ErrorKind& kind, std::string& error) {
        const HttpResponse& response = http.Response();
        if (response.result != HttpResult::Success) {
            kind = http.Outcome().errorKind;
            error = "Content catalogue " + MaskSecrets(id) +
                    " could not be loaded: " + DescribeHttpFailure(response, kind);
            return nullptr;
        }
        auto loaded = std::make_shared<LoadedCatalogue>();
        loaded->id = id;
        loaded->folderUrl = FolderOf(id);
        loaded->textHash = Sha256Hex(response.body);
        // A reference into the map, filled in below once parsing succeeds. When two addresses
        // serve identical text, each gets a LoadedCatalogue with its own id and folder, but both
        // point to one parsed file.
        auto& known = parsedByHash[loaded->textHash];
        loaded->file = known.lock();
        if (!loaded->file) {
            std::string parseError;
            auto file = CatalogueFile::Parse(response.body, parseError);
            if (!file) {
                // Takes out the empty slot that the lookup above created for this hash.
                parsedByHash.erase(loaded->textHash);
                kind = ErrorKind::InvalidData;
                error = "Content catalogue " + MaskSecrets(id) + " is invalid: " + parseError;
                return nullptr;
            }
            loaded->file = std::make_shared<const CatalogueFile>(std::move(*file));
            known = loaded->file;
        }
        // Runs after the new file is stored; that slot survives because loaded holds the file.
        // What goes are the hashes of files no catalogue or operation uses any longer.
        std::erase_if(parsedByHash, [](const auto& entry) { return entry.second.expired(); });
        return loaded;
    }

    // A catalogue with the same id is replaced in its place, which keeps its rank when several
    // list the same key. A new one goes last and so never takes over a key already listed.
    void Install(std::shared_ptr<const LoadedCatalogue> catalogue) {
        for (auto& c : catalogues) {
            if (c->id == catalogue->id) {
                c = std::move(catalogue);
                return;
            }
        }
        catalogues.push_back(std::move(catalogue));
    }

    std::optional<Resolved> ResolveKey(std::string_view key) const {
        for (const auto& c : catalogues) {
            if (const CatalogueAsset* asset = c->file->FindAsset(key)) return Resolved{c, asset};
        }
        return std::nullopt;
    }

    // A key names one asset; otherwise every asset carrying the label (the first catalogue to list a key
    // wins). Empty when neither.
    std::vector<Resolved> ResolveKeyOrLabel(std::string_view keyOrLabel) const {
        if (auto one = ResolveKey(keyOrLabel)) return {*one};
        std::vector<Resolved> out;
        std::unordered_set<std::string_view> seen;
        for (const auto& c : catalogues) {
            for (const CatalogueAsset* asset : c->file->AssetsWithLabel(keyOrLabel)) {
                // The second test leaves out assets hidden by an earlier catalogue: if the first
                // lists key "k" without the label and the second lists "k" with it, "k" means the
                // first one's asset and is skipped. The set handles a key met twice, as when two
                // catalogues share one parsed file.
                if (seen.insert(asset->key).second && ResolveKey(asset->key)->asset == asset) {
                    out.push_back(Resolved{c, asset});
                }
            }
        }
        return out;
    }

    // The bundles of the assets and everything they depend on, each once.
    static std::vector<NeededBundle> BundlesFor(const std::vector<Resolved>& assets) {
        std::vector<NeededBundle> out;
        std::unordered_set<const CatalogueAsset*> seenAssets;
        std::unordered_set<std::string_view> seenBundles;
        // Pushed in reverse so that they are popped in the given order. For assets A and B, where
        // A depends on C and D, the visit goes A, C, D, B, and the bundles come out in that order.
        std::vector<Resolved> stack(assets.rbegin(), assets.rend());
        while (!stack.empty()) {
            Resolved r = std::move(stack.back());
            stack.pop_back();
            // Also ends the walk when dependencies form a cycle; the error for a cycle is left to
            // Acquire.
            if (!seenAssets.insert(r.asset).second) continue;
            const CatalogueFile& file = *r.catalogue->file;
            const CatalogueBundle& bundle = file.BundleOf(*r.asset);
            // Compared by content rather than by asset or path: several assets in one bundle, or
            // two catalogues offering the same bytes, lead to one download. The views stay valid
            // because the assets passed in hold their catalogues.
            if (seenBundles.insert(bundle.sha256).second) {
                out.push_back(NeededBundle{bundle, r.catalogue->folderUrl + "/" + bundle.path});
            }
            for (auto d = r.asset->dependencies.rbegin(); d != r.asset->dependencies.rend(); ++d) {
                if (const CatalogueAsset* dependency = file.FindAsset(*d)) {
                    stack.push_back(Resolved{r.catalogue, dependency});
                }
            }
        }
        return out;
    }

    std::uint64_t MissingBytes(const std::vector<NeededBundle>& bundles) const {
        std::uint64_t bytes = 0;
        for (const auto& b : bundles) {
            if (!cache.Has(b.bundle.sha256, b.bundle.size)) bytes += b.bundle.size;
        }
        return bytes;
    }

    // ---------------------------------------------------------------------------------------------------
    // Downloads

    BundleWait StartBundles(const std::vector<NeededBundle>& bundles) {
        BundleWait wait;
        for (const auto& b : bundles) {
            if (cache.Has(b.bundle.sha256, b.bundle.size)) continue;
            // The full size counts even when the bundle is joined halfway. Received then includes
            // what the running download already has, so the progress of such a wait can start
            // above zero.
            wait.needed += b.bundle.size;
            if (auto it = fetches.find(b.bundle.sha256); it != fetches.end()) {
                wait.fetches.push_back(it->second);
                continue;
            }
            auto fetch = std::make_shared<Fetch>();
            fetch->sha256 = b.bundle.sha256;
            fetch->path = b.bundle.path;
            fetch->size = b.bundle.size;
            std::string error;
            if (!cache.Prepare(error)) {
                // The failed fetch goes into this wait but not into the map, so the next operation
                // needing the bundle tries the cache again instead of inheriting the failure.
                fetch->done = true;
                fetch->errorKind = ErrorKind::Storage;
                fetch->error = error;
            } else {
                fetch->temp = cache.NewTempPath(b.bundle.sha256);
                HttpRequest request;
                request.url = b.url;
                request.allowedSchemes = AllowedSchemes();
                // One byte more than declared is already a failure; zero would mean "no cap".
                request.maxResponseBytes = std::max<std::uint64_t>(b.bundle.size, 1);
                request.downloadPath = fetch->temp.string();
                if (b.bundle.size >= Fetch::kBackgroundDigestBytes) {
                    fetch->backgroundDigest = std::make_shared<BackgroundDigest>();
                    // The digest is captured by value as a shared pointer, so the callback does
                    // not depend on the Fetch staying alive.
                    request.onDownloadBytes = [digest = fetch->backgroundDigest](std::string_view piece) {
                        digest->Update(piece);
                    };
                } else {
                    fetch->digest = std::make_shared<Sha256>();
                    request.onDownloadBytes = [digest = fetch->digest](std::string_view piece) {
                        digest->Update(piece);
                    };
                }
                fetch->http = world.Service<engine::HttpClient>().Send(std::move(request));
                fetches.emplace(fetch->sha256, fetch);
            }
            wait.fetches.push_back(std::move(fetch));
        }
        return wait;
    }

    void PollFetches() {
        for (auto it = fetches.begin(); it != fetches.end();) {
            Fetch& fetch = *it->second;
            std::error_code ignored;
            // The map holds the only reference left: the flows that waited have been destroyed.
            // This is how releasing the last interested handle cancels a download, while one still
            // wanted elsewhere goes on.
            if (it->second.use_count() == 1 && !fetch.done) {
                // Nobody waits for it any more.
                fetch.http.Abort();
                fs::remove(fetch.temp, ignored);
                it = fetches.erase(it);
                continue;
            }
            if (!fetch.http.IsDone()) {
                ++it;
                continue;
            }
            const OperationResult outcome = fetch.http.Outcome();
            // The transfer is complete but the background thread may still be hashing. The fetch
            // stays in the map and unfinished until a later frame finds the result ready, so the
            // frame is not blocked.
            if (outcome.succeeded() && fetch.backgroundDigest && !fetch.backgroundDigest->Ready()) {
                fetch.backgroundDigest->Finish();  // again on later frames: harmless
                ++it;
                continue;
            }
            if (outcome.succeeded()) {
                const std::string digest =
                    (fetch.backgroundDigest ? fetch.backgroundDigest->Result() : fetch.digest->FinalHex())
                        .value_or(std::string());
                // Tells a content mismatch from a failed file operation, since both come back from
                // Commit as false.
                bool integrity = false;
                fetch.ok = cache.Commit(fetch.temp, fetch.sha256, fetch.size, digest, fetch.error, integrity);
                if (fetch.ok) {
                    Log::Info("Content bundle downloaded: " + fetch.path + " (" + std::to_string(fetch.size) +
                              " bytes)");
                } else {
                    fetch.errorKind = integrity ? ErrorKind::Integrity : ErrorKind::Storage;
                }
            } else if (outcome.errorKind == ErrorKind::TooLarge) {
                fetch.errorKind = ErrorKind::TooLarge;
                fetch.error = "more bytes than the " + std::to_string(fetch.size) + " the catalogue declares";
            } else {
                fetch.errorKind = outcome.errorKind;
                fetch.error = DescribeHttpFailure(fetch.http.Response(), outcome.errorKind);
            }
            if (!fetch.ok) fs::remove(fetch.temp, ignored);
            fetch.done = true;
            // The waiting operations keep the finished fetch through their own references. Later
            // requests find the bundle in the cache or, after a failure, start a new download.
            it = fetches.erase(it);
        }
    }

    // Waits for the bundles, reporting their progress scaled by `share`; true when all arrived, else the
    // operation has failed naming the first bundle that did not.
    static Until Arrival(OperationState& state, const BundleWait& wait, float share) {
        // The predicate refers to the state and to the wait, so both must outlive the suspension.
        // That is why callers keep the wait in a named local of the flow rather than passing a
        // temporary.
        return Until{[&state, &wait, share] {
            state.outcome.progress = share * wait.Progress();
            return wait.Done();
        }};
    }
    // Call this after Arrival has been awaited; before that, a fetch still running is not noticed
    // and the answer would be true too early.
    static bool Arrived(OperationState& state, const BundleWait& wait, std::string_view key) {
        if (const Fetch* failed = wait.FirstFailure()) {
            Fail(state, failed->errorKind,
                 "Content " + Quoted(key) + ": bundle " + Quoted(failed->path) + " failed: " + failed->error);
            return false;
        }
        return true;
    }

    // Both the clean-up at initialisation and ClearCache pass this set on, so files that running
    // downloads are writing to are spared.
    std::set<fs::path> TempsInFlight() const {
        std::set<fs::path> keep;
        for (const auto& [sha, fetch] : fetches) keep.insert(fetch->temp);
        return keep;
    }

    // ---------------------------------------------------------------------------------------------------
    // Loading

    Object* FindAsset(std::string_view assetType, std::string_view key) const override {
        const auto it = entries.find(key);
        if (it == entries.end()) return nullptr;
        // Several versions of a key can be loaded at once after an update. The pointer returned
        // does not extend the asset's life; whoever uses it relies on a holder elsewhere.
        for (const auto& weak : it->second) {
            auto entry = weak.lock();
            if (entry && entry->asset && entry->asset->assetType() == assetType) return entry->asset.get();
        }
        return nullptr;
    }

    // The loaded asset (loading it and its dependencies from the cache when needed). Null with an error.
    std::shared_ptr<AssetEntry> Acquire(const Resolved& r, ErrorKind& kind, std::string& error,
                                        std::vector<std::string>& chain) {
        const CatalogueAsset& a = *r.asset;
        const CatalogueFile& file = *r.catalogue->file;
        const CatalogueBundle& bundle = file.BundleOf(a);
        // Looked up by key and then by bundle hash: after a catalogue update, an asset whose
        // bundle is unchanged is reused, while a changed one is loaded beside the version others
        // still hold.
        auto& versions = entries[a.key];
        std::erase_if(versions, [](const auto& weak) { return weak.expired(); });
        for (const auto& weak : versions) {
            auto entry = weak.lock();
            if (entry->version == bundle.sha256) return entry;
        }
        if (a.kind == kSceneKind) {
            kind = ErrorKind::WrongKind;
            error = "Content " + Quoted(a.key) + " is a scene; load it with LoadSceneAsync";
            return nullptr;
        }
        // The chain holds the keys from the requested asset down to the current one. If A needs B
        // and B needs A, the third call finds A in the chain and stops the recursion.
        if (std::find(chain.begin(), chain.end(), a.key) != chain.end() ||
            chain.size() > kMaxDependencyDepth) {
            kind = ErrorKind::InvalidData;
            error = "Content " + Quoted(a.key) + ": dependency cycle";
            return nullptr;
        }
        chain.push_back(a.key);
        auto entry = std::make_shared<AssetEntry>();
        entry->key = a.key;
        entry->kind = a.kind;
        entry->version = bundle.sha256;
        // Dependencies load first, from the same catalogue, so that the loader can find them
        // through FindAsset. The new entry holds them from here on; if a later step fails,
        // dropping the entry lets go of them.
        for (const std::string& dependencyKey : a.dependencies) {
            auto loaded = Acquire(Resolved{r.catalogue, file.FindAsset(dependencyKey)}, kind, error, chain);
            if (!loaded) {
                chain.pop_back();
                return nullptr;
            }
            entry->dependencies.push_back(std::move(loaded));
        }
        // Removed once its dependencies are done, so an asset reached by two separate branches is
        // not mistaken for a cycle.
        chain.pop_back();

        auto loader = loaders.find(a.kind);
        if (loader == loaders.end()) {
            kind = ErrorKind::WrongKind;
            error = "Content " + Quoted(a.key) + ": no loader for the kind " + Quoted(a.kind);
            return nullptr;
        }
        std::string bytes, readError;
        // The caller must have waited for the bundles, as nothing is downloaded here. A Storage
        // error is the one kind that makes the calling flow fetch and try again.
        if (!cache.Read(bundle.sha256, bytes, readError)) {
            kind = ErrorKind::Storage;
            error = "Content " + Quoted(a.key) + ": bundle " + Quoted(a.bundle) + " " + readError;
            return nullptr;
        }
        std::string loadError;
        try {
            entry->asset = loader->second(bytes, a.key, loadError);
        } catch (const std::exception& e) {
            // Treated like a loader that returned null, so a throwing loader fails this asset with
            // its key and bundle in the message instead of ending the flow by exception.
            loadError = e.what();
        }
        if (!entry->asset) {
            kind = ErrorKind::InvalidData;
            error = "Content " + Quoted(a.key) + ": bundle " + Quoted(a.bundle) +
                    " does not load: " + (loadError.empty() ? "no asset" : loadError);
            return nullptr;
        }
        if (entry->asset->name().empty()) entry->asset->setName(a.key);
        // Entered only after a successful load, so other lookups never see an entry without its
        // asset.
        entries[a.key].push_back(entry);
        return entry;
    }

    std::shared_ptr<AssetEntry> Acquire(const Resolved& r, ErrorKind& kind, std::string& error) {
        std::vector<std::string> chain;
        return Acquire(r, kind, error, chain);
    }

    // After a load found a bundle gone from the cache (removed behind its back: the failed read took it out
    // of the index), the flow fetches the bundles once more; any other failure ends the operation.
    static bool FetchAgain(OperationState& state, int attempt, ErrorKind kind, std::string error) {
        // Allows one repetition: attempt 0 with a Storage error returns true without failing the
        // state, and attempt 1 fails it. This keeps a bundle that can never be read from looping
        // forever.
        if (kind == ErrorKind::Storage && attempt == 0) return true;
        Fail(state, kind, std::move(error));
        return false;
    }

    // An empty type accepts whatever is not a scene; scenes are refused even when the type asked
    // for is "scene", because LoadScene handles them.
    static bool KindMatches(const CatalogueAsset& asset, std::string_view assetType) {
        return asset.kind != kSceneKind && (assetType.empty() || asset.kind == assetType);
    }

    // -------------------------------------------------------------------------------------------------
    // The operations' flows

    Flow Initialize(OperationState& s) {
        std::string error;
        if (!cache.Prepare(error))
            co_return Fail(s, ErrorKind::Storage, "Content catalogue initialisation failed: " + error);
        cache.RemoveTemps(TempsInFlight());
        s.Succeed();
    }

    Flow LoadCatalogue(OperationState& s, std::string url) {
        HttpOperation http = FetchText(url);
        // The flow's locals live in the coroutine frame, so capturing the operation by reference
        // is sound while the flow is suspended.
        co_await Until{[&http] { return http.IsDone(); }};
        ErrorKind kind = ErrorKind::None;
        std::string error;
        auto loaded = ParseCatalogue(url, http, kind, error);
        if (!loaded) co_return Fail(s, kind, error);
        // Read before the catalogue is moved into the list.
        const std::size_t count = loaded->file->assets().size();
        Install(std::move(loaded));
        Log::Info("Content catalogue loaded: " + MaskSecrets(url) + " (" + std::to_string(count) +
                  " assets)");
        // The address doubles as the catalogue's id, which is what CheckForUpdates and Update work
        // with. Loading the same address again replaces the earlier catalogue.
        s.Succeed(url);
    }

    // Catalogue files fetched again, for the update check and the update.
    struct Refetch {
        std::string id;
        HttpOperation http;
    };
    static Until AllFetched(const std::vector<Refetch>& list) {
        return Until{[&list] {
            return std::all_of(list.begin(), list.end(), [](const Refetch& r) { return r.http.IsDone(); });
        }};
    }

    Flow CheckForUpdates(OperationState& s) {
        std::vector<Refetch> checks;
        // The requests are all sent before the wait, so they run side by side. The ids are copied
        // because the list of catalogues may change until the flow resumes.
        for (const auto& c : catalogues) checks.push_back(Refetch{c->id, FetchText(c->id)});
        co_await AllFetched(checks);
        std::vector<std::string> changed;
        for (const auto& c : checks) {
            const OperationResult outcome = c.http.Outcome();
            if (!outcome.succeeded()) {
                co_return Fail(s, outcome.errorKind,
                               "Content catalogue " + MaskSecrets(c.id) + " could not be checked: " +
                                   DescribeHttpFailure(c.http.Response(), outcome.errorKind),
                               LogLevel::Warning);
            }
            // Looked up again after the wait, so the comparison is with what is loaded now and not
            // with what was loaded when the check began. Nothing is installed here; the result
            // only names the catalogues that differ.
            auto loaded = FindCatalogue(c.id);
            if (loaded && Sha256Hex(c.http.Response().body) != loaded->textHash) changed.push_back(c.id);
        }
        s.Succeed(std::move(changed));
    }

    Flow Update(OperationState& s, std::vector<std::string> ids) {
        std::vector<Refetch> updates;
        std::vector<std::string> errors;
        ErrorKind firstKind = ErrorKind::None;
        if (ids.empty()) {
            for (const auto& loaded : catalogues) ids.push_back(loaded->id);
        }
        for (const auto& id : ids) {
            // An unknown id is recorded and the others are still fetched.
            if (FindCatalogue(id)) {
                updates.push_back(Refetch{id, FetchText(id)});
            } else {
                firstKind = ErrorKind::InvalidKey;
                errors.push_back("Content catalogue " + MaskSecrets(id) + " is not loaded");
            }
        }
        co_await AllFetched(updates);
        std::vector<std::string> replaced;
        for (const auto& u : updates) {
            auto current = FindCatalogue(u.id);
            // Unchanged bytes: nothing to parse or replace.
            if (current && u.http.Outcome().succeeded() &&
                Sha256Hex(u.http.Response().body) == current->textHash)
                continue;
            ErrorKind kind = ErrorKind::None;
            std::string error;
            auto fresh = ParseCatalogue(u.id, u.http, kind, error);
            if (!fresh) {
                // The first error decides the kind while the texts are joined. With one unknown id
                // and one address that cannot be reached, the kind is InvalidKey and both texts
                // appear, separated by "; ".
                if (errors.empty()) firstKind = kind;
                errors.push_back(error);
                continue;
            }
            // Operations that resolved keys before this point keep their old catalogue; lookups
            // from now on use the new one.
            Install(std::move(fresh));
            replaced.push_back(u.id);
            Log::Info("Content catalogue updated: " + MaskSecrets(u.id));
        }
        if (errors.empty()) co_return s.Succeed(std::move(replaced));
        std::string text = errors.front();
        for (std::size_t i = 1; i < errors.size(); ++i) text += "; " + errors[i];
        s.result = std::move(replaced);
        // Recoverable: the catalogue already loaded stays in use.
        Fail(s, firstKind, text + " (the loaded version is kept)", LogLevel::Warning);
    }

    Flow DownloadSize(OperationState& s, std::string key) {
        auto assets = ResolveKeyOrLabel(key);
        if (assets.empty()) co_return Fail(s, ErrorKind::InvalidKey, InvalidKey(key));
        // Bundles shared between the assets count once, and cached ones not at all, so the answer
        // is 0 when everything is already on disk.
        const auto missing = static_cast<std::int64_t>(MissingBytes(BundlesFor(assets)));
        Log::Info("Download size of " + key + ": " + std::to_string(missing) + " bytes");
        s.Succeed(missing);
    }

    Flow Download(OperationState& s, std::string key) {
        auto assets = ResolveKeyOrLabel(key);
        if (assets.empty()) co_return Fail(s, ErrorKind::InvalidKey, InvalidKey(key));
        // Only brings the bundles into the cache: nothing is loaded and nothing held, so there is
        // nothing to retain afterwards.
        const BundleWait wait = StartBundles(BundlesFor(assets));
        co_await Arrival(s, wait, 1);
        if (!Arrived(s, wait, key)) co_return;
        s.Succeed();
    }

    Flow LoadAsset(OperationState& s, std::string key, std::string type) {
        // The resolved asset keeps its catalogue alive for the whole operation, so the bundles
        // fetched and the asset loaded belong to the same version even if an update arrives during
        // the download.
        auto resolved = ResolveKey(key);
        if (!resolved) co_return Fail(s, ErrorKind::InvalidKey, InvalidKey(key));
        if (!KindMatches(*resolved->asset, type)) {
            co_return Fail(s, ErrorKind::WrongKind,
                           "Content " + Quoted(key) + " is a " + resolved->asset->kind + ", not a " +
                               (type.empty() ? std::string("loadable asset") : type));
        }
        const auto bundles = BundlesFor({*resolved});
        std::shared_ptr<AssetEntry> entry;
        for (int attempt = 0; !entry; ++attempt) {
            const BundleWait wait = StartBundles(bundles);
            // The last hundredth is left for loading from the cache: a download half done reads
            // 0.495, and a complete one 0.99.
            co_await Arrival(s, wait, 0.99f);
            if (!Arrived(s, wait, key)) co_return;
            ErrorKind kind = ErrorKind::None;
            std::string error;
            entry = Acquire(*resolved, kind, error);
            if (!entry && !FetchAgain(s, attempt, kind, std::move(error))) co_return;
        }
        // This is the reference that keeps the asset loaded. Completed retains the state, so the
        // asset stays until Release even if the caller drops the handle.
        s.held.push_back(entry);
        s.Succeed(RefBase(entry->asset.get()));
    }

    Flow LoadAssets(OperationState& s, std::string label, std::string type,
                    std::function<void(Asset*)> perItem) {
        std::vector<Resolved> assets;
        // Assets of another kind under the label are passed over, not treated as errors; finding
        // none that match reads the same as an unknown label.
        for (auto& r : ResolveKeyOrLabel(label)) {
            if (KindMatches(*r.asset, type)) assets.push_back(std::move(r));
        }
        if (assets.empty()) co_return Fail(s, ErrorKind::InvalidKey, InvalidKey(label));
        const auto bundles = BundlesFor(assets);
        // All or nothing: every item loads before the first callback.
        std::vector<std::shared_ptr<AssetEntry>> loaded;
        for (int attempt = 0; loaded.size() < assets.size(); ++attempt) {
            const BundleWait wait = StartBundles(bundles);
            co_await Arrival(s, wait, 0.99f);
            if (!Arrived(s, wait, label)) co_return;
            // A second attempt starts the list afresh, so it reaches the full count only when
            // every item was acquired in one pass.
            loaded.clear();
            for (const auto& r : assets) {
                ErrorKind kind = ErrorKind::None;
                std::string error;
                auto entry = Acquire(r, kind, error);
                if (!entry) {
                    if (!FetchAgain(s, attempt, kind, std::move(error))) co_return;
                    break;
                }
                loaded.push_back(std::move(entry));
            }
        }
        std::vector<RefBase> result;
        result.reserve(loaded.size());
        for (const auto& entry : loaded) {
            s.held.push_back(entry);
            result.emplace_back(entry->asset.get());
        }
        // Walks the local list and not the state's, because a callback may release the operation
        // and thereby clear what the state holds. The local references keep the assets alive until
        // the flow ends.
        for (const auto& entry : loaded) {
            if (!perItem) break;
            try {
                perItem(entry->asset.get());
            } catch (const std::exception& e) {
                Log::Error("Exception in a per-item callback of " + s.debugName + ": " + e.what());
            }
            if (!s.valid) co_return;  // released from inside the callback
        }
        s.Succeed(std::move(result));
    }

    Flow LoadScene(OperationState& s, std::string key, LoadSceneMode mode, bool activateOnLoad,
                   int priority) {
        // Every way out before the request gives up the scene's turn.
        const auto fail = [&](ErrorKind kind, std::string text) {
            // Without this, later scene loads would wait behind an operation that has already
            // failed.
            std::erase(sceneOrder, &s);
            Fail(s, kind, std::move(text));
        };
        auto resolved = ResolveKey(key);
        if (!resolved) co_return fail(ErrorKind::InvalidKey, InvalidKey(key));
        const CatalogueAsset& asset = *resolved->asset;
        if (asset.kind != kSceneKind)
            co_return fail(ErrorKind::WrongKind,
                           "Content " + Quoted(key) + " is a " + asset.kind + ", not a scene");
        const CatalogueFile& file = *resolved->catalogue->file;
        const auto bundles = BundlesFor({*resolved});
        std::string bytes, error;
        for (int attempt = 0;; ++attempt) {
            const BundleWait wait = StartBundles(bundles);
            co_await Arrival(s, wait, 0.9f);
            if (const Fetch* failed = wait.FirstFailure()) {
                co_return fail(failed->errorKind, "Content " + Quoted(key) + ": bundle " +
                                                      Quoted(failed->path) + " failed: " + failed->error);
            }
            // On the second attempt this drops the dependencies held from the first, so none is
            // listed twice.
            s.held.clear();
            ErrorKind kind = ErrorKind::None;
            for (const std::string& dependencyKey : asset.dependencies) {
                auto entry =
                    Acquire(Resolved{resolved->catalogue, file.FindAsset(dependencyKey)}, kind, error);
                if (!entry) break;
                s.held.push_back(std::move(entry));
            }
            // The scene's own bundle is read directly and not acquired, as a scene has no entry
            // among the loaded assets. The read is skipped once a dependency has failed, so that
            // error is the one reported.
            if (kind == ErrorKind::None && !cache.Read(file.BundleOf(asset).sha256, bytes, error)) {
                kind = ErrorKind::Storage;
                error = "Content " + Quoted(key) + ": bundle " + Quoted(asset.bundle) + " " + error;
            }
            if (kind == ErrorKind::None) break;
            // The same rule as FetchAgain, written out because a failure here must also give up
            // the scene's turn.
            if (kind != ErrorKind::Storage || attempt > 0) co_return fail(kind, error);
        }
        // Scenes go to the scene manager in the order they were asked for, so scenes asked for together
        // are built in the same frame whichever finished downloading first.
        co_await Until{[this, &s] { return !sceneOrder.empty() && sceneOrder.front() == &s; }};

        // Shared, because the builder passed to the scene manager keeps it and may run after this
        // flow has moved on.
        std::shared_ptr<const SceneDocument> document =
            SceneDocument::Parse(bytes, asset.bundle, error, this);
        if (document && document->isTemplate()) error = asset.bundle + " is a template, not a scene document";
        if (!document || document->isTemplate())
            co_return fail(ErrorKind::InvalidData, "Content " + Quoted(key) + " does not load: " + error);
        World& w = world;
        auto operation = w.sceneManager().LoadSceneAsync(
            document->sceneName(), asset.bundle,
            [document, &w](Scene& scene, std::string& buildError) {
                return document->Builder(w)(scene, buildError);
            },
            mode, activateOnLoad);
        operation->priority = priority;
        // The turn ends with the hand-over, not with the finished scene, so the next scene need
        // not wait for this one to be built.
        sceneOrder.pop_front();
        s.outcome.progress = 0.9f;
        // Seen by whoever asks first: a task waiting on the handle resumes in the frame the scene was built.
        s.observe = [operation, key](OperationState& st) {
            if (!operation->IsDone()) return;
            if (!operation->succeeded() || !operation->scene()) {
                Fail(st, operation->Outcome().failed() ? operation->Outcome().errorKind : ErrorKind::Gone,
                     "Content " + Quoted(key) + ": the scene failed to load: " + operation->error());
                return;
            }
            // Watching the scene ties the dependencies to its life: once it is gone, Sweep drops
            // the references held for it.
            st.watch = RefBase(operation->scene());
            st.Succeed(RefBase(operation->scene()));
        };
        co_await Until{[&s] {
            // The flow asks as well, so the operation completes even when no one looks at the
            // handle.
            s.Observe();
            return s.done();
        }};
    }

    Flow Instantiate(OperationState& s, std::string key, Ref<Transform> parent,
                     bool instantiateInWorldSpace) {
        auto resolved = ResolveKey(key);
        if (!resolved) co_return Fail(s, ErrorKind::InvalidKey, InvalidKey(key));
        if (resolved->asset->kind != ObjectTemplate::kAssetType) {
            co_return Fail(s, ErrorKind::WrongKind,
                           "Content " + Quoted(key) + " is a " + resolved->asset->kind + ", not a template");
        }
        const auto bundles = BundlesFor({*resolved});
        std::shared_ptr<AssetEntry> entry;
        for (int attempt = 0; !entry; ++attempt) {
            const BundleWait wait = StartBundles(bundles);
            co_await Arrival(s, wait, 0.99f);
            if (!Arrived(s, wait, key)) co_return;
            ErrorKind kind = ErrorKind::None;
            std::string error;
            entry = Acquire(*resolved, kind, error);
            if (!entry && !FetchAgain(s, attempt, kind, std::move(error))) co_return;
        }
        // Tells a parent that was given and has since been destroyed from one that was never
        // given. Without the test the instance would silently end up without a parent.
        if (parent.wasAssigned() && !parent) {
            co_return Fail(
                s, ErrorKind::Gone,
                "Content " + Quoted(key) + ": the parent was destroyed before the instance was made");
        }
        // The cast relies on the kind check above and on the loader for that kind producing an
        // ObjectTemplate, which a replacement registered through RegisterLoader has to do too.
        const auto& objectTemplate = static_cast<const ObjectTemplate&>(*entry->asset);
        GameObject* instance = objectTemplate.Instantiate(world, parent.get(), instantiateInWorldSpace);
        if (!instance)
            co_return Fail(s, ErrorKind::InvalidData,
                           "Content " + Quoted(key) + ": the template has no object");
        // The template stays loaded while the instance exists. ReleaseInstance finds the state by
        // its watch and destroys the object; if the object is destroyed in another way, Sweep
        // drops the hold.
        s.held.push_back(entry);
        s.watch = RefBase(instance);
        s.destroyWatchOnRelease = true;
        s.Succeed(RefBase(instance));
    }
};

// ---------------------------------------------------------------------------------------------------------

ContentCatalogue::ContentCatalogue(World& world) : impl_(std::make_unique<Impl>(world)) {}

// Defined here because Impl is incomplete in the header, and the unique_ptr needs the full type to
// delete it.
ContentCatalogue::~ContentCatalogue() = default;

std::string ContentCatalogue::DefaultCatalogUrl() {
    return Settings::Current().ContentStorageBase() + std::string(kCatalogPath);
}

void ContentCatalogue::SetCacheFolder(fs::path folder) {
    impl_->cache.SetCacheFolder(std::move(folder));
}

fs::path ContentCatalogue::cacheFolder() const {
    // Gives the parent of the folder the cache works in, not that folder itself.
    return impl_->cache.folder().parent_path();
}

void ContentCatalogue::RegisterLoader(std::string kind, Loader loader) {
    // Replaces a loader already registered for the kind, the built-in template loader included.
    // Assets loaded earlier are not touched; the new loader serves later loads.
    impl_->loaders[std::move(kind)] = std::move(loader);
}

AsyncOperationHandle ContentCatalogue::InitializeAsync() {
    auto state = impl_->Start("InitializeAsync");
    // Calling the flow function only creates its suspended frame; the body starts in the next
    // hook. The other async methods below follow the same pattern.
    impl_->Run(state, impl_->Initialize(*state));
    return AsyncOperationHandle(state);
}

AsyncHandle<std::string> ContentCatalogue::LoadContentCatalogAsync(const std::string& url) {
    // The name ends up in logs and error texts, so the address is masked here too.
    auto state = impl_->Start("LoadContentCatalogAsync(" + MaskSecrets(url) + ")");
    impl_->Run(state, impl_->LoadCatalogue(*state, url));
    return AsyncHandle<std::string>(AsyncOperationHandle(state));
}

AsyncHandle<std::vector<std::string>> ContentCatalogue::CheckForCatalogUpdates() {
    auto state = impl_->Start("CheckForCatalogUpdates");
    impl_->Run(state, impl_->CheckForUpdates(*state));
    return AsyncHandle<std::vector<std::string>>(AsyncOperationHandle(state));
}

AsyncHandle<std::vector<std::string>> ContentCatalogue::UpdateCatalogs(std::vector<std::string> ids) {
    auto state = impl_->Start("UpdateCatalogs");
    impl_->Run(state, impl_->Update(*state, std::move(ids)));
    return AsyncHandle<std::vector<std::string>>(AsyncOperationHandle(state));
}

AsyncHandle<std::int64_t> ContentCatalogue::GetDownloadSizeAsync(const ContentKey& keyOrLabel) {
    auto state = impl_->Start("GetDownloadSizeAsync(" + keyOrLabel.value + ")");
    impl_->Run(state, impl_->DownloadSize(*state, keyOrLabel.value));
    return AsyncHandle<std::int64_t>(AsyncOperationHandle(state));
}

AsyncOperationHandle ContentCatalogue::DownloadDependenciesAsync(const ContentKey& keyOrLabel) {
    auto state = impl_->Start("DownloadDependenciesAsync(" + keyOrLabel.value + ")");
    impl_->Run(state, impl_->Download(*state, keyOrLabel.value));
    return AsyncOperationHandle(state);
}

AsyncOperationHandle ContentCatalogue::LoadAssetUntyped(const ContentKey& key, std::string_view assetType) {
    auto state = impl_->Start("LoadAssetAsync(" + key.value + ")");
    impl_->Run(state, impl_->LoadAsset(*state, key.value, std::string(assetType)));
    return AsyncOperationHandle(state);
}

AsyncOperationHandle ContentCatalogue::LoadAssetsUntyped(const ContentKey& label, std::string_view assetType,
                                                         std::function<void(Asset*)> perItem) {
    auto state = impl_->Start("LoadAssetsAsync(" + label.value + ")");
    impl_->Run(state, impl_->LoadAssets(*state, label.value, std::string(assetType), std::move(perItem)));
    return AsyncOperationHandle(state);
}

AsyncHandle<SceneInstance> ContentCatalogue::LoadSceneAsync(const ContentKey& key, LoadSceneMode mode,
                                                            bool activateOnLoad, int priority) {
    auto state = impl_->Start("LoadSceneAsync(" + key.value + ")");
    // The turn is taken during the call itself, which makes the order that of the calls, whatever
    // the downloads do later.
    impl_->sceneOrder.push_back(state.get());
    impl_->Run(state, impl_->LoadScene(*state, key.value, mode, activateOnLoad, priority));
    return AsyncHandle<SceneInstance>(AsyncOperationHandle(state));
}

AsyncHandle<GameObject*> ContentCatalogue::InstantiateAsync(const ContentKey& key, Transform* parent,
                                                            bool instantiateInWorldSpace) {
    auto state = impl_->Start("InstantiateAsync(" + key.value + ")");
    impl_->Run(state, impl_->Instantiate(*state, key.value, Ref<Transform>(parent), instantiateInWorldSpace));
    return AsyncHandle<GameObject*>(AsyncOperationHandle(state));
}

bool ContentCatalogue::ReleaseInstance(GameObject* instance) {
    // False also for an object that this catalogue did not instantiate or that was released
    // before; nothing is destroyed then.
    if (!instance) return false;
    for (const auto& r : impl_->retained) {
        if (r->destroyWatchOnRelease && r->watch.object() == instance) {
            // A copy, because Release erases from the very list this loop refers into, and a
            // reference to the element would not survive that.
            auto state = r;
            impl_->Release(state);
            return true;
        }
    }
    return false;
}

void ContentCatalogue::Release(const AsyncOperationHandle& handle) {
    if (!handle.IsValid()) {
        Log::Warning("Release of an invalid content handle" +
                     (handle.DebugName().empty() ? std::string() : ": " + handle.DebugName()));
        return;
    }
    // Allowed while the operation is still running, which cancels it. Handles that share the state
    // become invalid together.
    impl_->Release(handle.state());
}

bool ContentCatalogue::ClearCache() {
    std::string error;
    // Running downloads keep their temporary files and finish as usual. Assets already loaded stay
    // in memory.
    if (!impl_->cache.Clear(impl_->TempsInFlight(), error)) {
        Log::Error("Content cache could not be cleared: " + error);
        return false;
    }
    Log::Info("Content cache cleared");
    return true;
}

bool ContentCatalogue::HasKey(std::string_view key) const {
    return impl_->ResolveKey(key).has_value();
}

std::vector<std::string> ContentCatalogue::Keys() const {
    std::vector<std::string> out;
    std::unordered_set<std::string_view> seen;
    for (const auto& c : impl_->catalogues) {
        for (const auto& asset : c->file->assets()) {
            // A key listed by several catalogues appears once, at its first place. The views point
            // into the catalogues' files, which do not change during the loop.
            if (seen.insert(asset.key).second) out.push_back(asset.key);
        }
    }
    return out;
}

std::vector<std::string> ContentCatalogue::CatalogIds() const {
    std::vector<std::string> out;
    for (const auto& c : impl_->catalogues) out.push_back(c->id);
    return out;
}

std::shared_ptr<const CatalogueFile> ContentCatalogue::Catalog(std::string_view id) const {
    auto loaded = impl_->FindCatalogue(id);
    // The caller shares ownership of the parsed file, so it stays readable after an update has
    // replaced the catalogue. An id that is not loaded gives null.
    return loaded ? loaded->file : nullptr;
}

}  // namespace engine
