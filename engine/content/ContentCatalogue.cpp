#include "engine/content/ContentCatalogue.h"

#include <algorithm>
#include <deque>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>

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
constexpr int kMaxDependencyDepth = 64;

std::vector<std::string> AllowedSchemes() {
    return {"file", "http", "https"};
}

// "<scheme>://host/a/b/catalog.json?x" -> "<scheme>://host/a/b": bundles are relative to the catalogue.
std::string FolderOf(std::string_view url) {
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

std::string DescribeHttpFailure(const HttpResponse& response) {
    std::string text = response.error.empty() ? "transfer failed" : response.error;
    if (response.result == HttpResult::ProtocolError && response.responseCode > 0 &&
        text.find(std::to_string(response.responseCode)) == std::string::npos) {
        text = "HTTP " + std::to_string(response.responseCode) + " " + text;
    }
    return text;
}

// One catalogue as loaded: immutable, shared with the operations that resolved keys in it, so replacing
// it never pulls the ground from under them.
struct LoadedCatalogue {
    std::string id;
    std::string folderUrl;
    std::string textHash;
    CatalogueFile file;
};

struct Resolved {
    std::shared_ptr<const LoadedCatalogue> catalogue;
    const CatalogueAsset* asset = nullptr;
};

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
    std::vector<std::shared_ptr<AssetEntry>> dependencies;
};

// One bundle download, shared by every operation that needs the bundle while it runs.
struct Fetch {
    std::string sha256;
    std::string path;
    std::uint64_t size = 0;
    fs::path temp;
    HttpOperation http;
    bool done = false;
    bool ok = false;
    std::string error;

    std::uint64_t Received() const {
        if (done) return ok ? size : 0;
        if (!http.Valid()) return 0;
        return std::min<std::uint64_t>(http.Response().bytesReceived, size);
    }
};

// The bundles one operation waits for.
struct BundleWait {
    std::vector<std::shared_ptr<Fetch>> fetches;
    std::uint64_t needed = 0;

    bool Done() const {
        return std::all_of(fetches.begin(), fetches.end(), [](const auto& f) { return f->done; });
    }
    const Fetch* FirstFailure() const {
        for (const auto& f : fetches) {
            if (f->done && !f->ok) return f.get();
        }
        return nullptr;
    }
    float Progress() const {
        if (needed == 0) return 1;
        std::uint64_t received = 0;
        for (const auto& f : fetches) received += f->Received();
        return static_cast<float>(static_cast<double>(received) / static_cast<double>(needed));
    }
};

struct PendingOp {
    std::shared_ptr<OperationState> state;
    std::function<bool(OperationState&)> step;  // true once the operation has completed
};

}  // namespace

struct ContentCatalogue::Impl final : AssetSource {
    World& world;
    BundleCache cache;
    std::vector<std::shared_ptr<const LoadedCatalogue>> catalogues;
    std::unordered_map<std::string, Loader> loaders;
    std::unordered_map<std::string, std::weak_ptr<AssetEntry>> entries;  // by key + "\n" + version
    std::map<std::string, std::shared_ptr<Fetch>> fetches;               // in flight, by SHA-256
    std::vector<std::shared_ptr<PendingOp>> pending;
    std::vector<std::shared_ptr<OperationState>> announce;  // completed, callbacks to run
    std::vector<std::shared_ptr<OperationState>> retained;  // succeeded, holding something, not released
    std::vector<int> hooks;
    // Scene loads not yet handed to the scene manager, in the order they were asked for.
    std::deque<const OperationState*> sceneOrder;

    explicit Impl(World& w) : world(w), cache(Settings::Current().cacheFolder) {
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
        hooks.push_back(world.AddHook(FramePhase::FrameStart, [this] {
            PollFetches();
            Advance();
        }));
        hooks.push_back(world.AddHook(FramePhase::AfterTasks, [this] { Advance(); }));
    }

    ~Impl() override {
        for (int id : hooks) world.RemoveHook(id);
        // Handles may outlive the catalogue; they read as released.
        for (auto& r : retained) Invalidate(*r);
        for (auto& p : pending) Invalidate(*p->state);
        for (auto& [sha, fetch] : fetches) {
            if (!fetch->done) fetch->http.Abort();
            std::error_code ignored;
            fs::remove(fetch->temp, ignored);
        }
    }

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

    std::shared_ptr<OperationState> Start(std::string debugName, std::function<bool(OperationState&)> step) {
        auto state = std::make_shared<OperationState>();
        state->debugName = std::move(debugName);
        auto op = std::make_shared<PendingOp>();
        op->state = state;
        op->step = std::move(step);
        pending.push_back(std::move(op));
        return state;
    }

    static void Fail(OperationState& state, std::string text, LogLevel level = LogLevel::Error) {
        Log::Write(level, text);
        state.Fail(std::move(text));
    }

    // Steps every operation (not the ones started meanwhile), then runs due callbacks and sweeps holds.
    void Advance() {
        const std::size_t count = pending.size();
        for (std::size_t i = 0; i < count; ++i) {
            auto op = pending[i];
            if (!op->state->valid) {
                op->step = nullptr;
                std::erase(sceneOrder, op->state.get());
                continue;
            }
            bool finished = false;
            try {
                finished = op->step(*op->state);
            } catch (const std::exception& e) {
                Fail(*op->state, op->state->debugName + " failed: " + e.what());
                finished = true;
            }
            if (finished || op->state->done) {
                op->step = nullptr;
                Completed(op->state);
            }
        }
        std::erase_if(pending, [](const auto& op) { return !op->step; });
        RunCallbacks();
        Sweep();
    }

    void Completed(const std::shared_ptr<OperationState>& state) {
        const bool holds = !state->held.empty() || state->watch.wasAssigned();
        if (state->status == AsyncOperationStatus::Succeeded && holds &&
            std::find(retained.begin(), retained.end(), state) == retained.end()) {
            retained.push_back(state);
        }
        announce.push_back(state);
    }

    void RunCallbacks() {
        auto due = std::move(announce);
        announce.clear();
        for (auto& state : due) {
            if (!state->valid || !state->callbacksDue) continue;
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
                if (!state->valid) break;
            }
        }
    }

    // A tracked scene or instance that is gone takes its hold with it.
    void Sweep() {
        std::erase_if(retained, [](const std::shared_ptr<OperationState>& r) {
            if (!r->valid) return true;
            if (r->watch.wasAssigned() && !r->watch) {
                Invalidate(*r);
                return true;
            }
            return false;
        });
    }

    void Release(const std::shared_ptr<OperationState>& state) {
        std::erase(retained, state);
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
        request.maxResponseBytes = data::JsonLimits{}.maxBytes;
        return world.Service<engine::HttpClient>().Send(std::move(request));
    }

    std::shared_ptr<const LoadedCatalogue> FindCatalogue(std::string_view id) const {
        for (const auto& c : catalogues) {
            if (c->id == id) return c;
        }
        return nullptr;
    }

    // Parses a fetched catalogue; null with an error naming the address when it is unusable.
    std::shared_ptr<const LoadedCatalogue> ParseCatalogue(const std::string& id, const HttpOperation& http,
                                                          std::string& error) const {
        const HttpResponse& response = http.Response();
        if (response.result != HttpResult::Success) {
            error = "Content catalogue " + MaskSecrets(id) +
                    " could not be loaded: " + DescribeHttpFailure(response);
            return nullptr;
        }
        std::string parseError;
        auto file = CatalogueFile::Parse(response.body, parseError);
        if (!file) {
            error = "Content catalogue " + MaskSecrets(id) + " is invalid: " + parseError;
            return nullptr;
        }
        auto loaded = std::make_shared<LoadedCatalogue>();
        loaded->id = id;
        loaded->folderUrl = FolderOf(id);
        loaded->textHash = Sha256Hex(response.body);
        loaded->file = std::move(*file);
        return loaded;
    }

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
            if (const CatalogueAsset* asset = c->file.FindAsset(key)) return Resolved{c, asset};
        }
        return std::nullopt;
    }

    // A key names one asset; otherwise every asset carrying the label (the first catalogue to list a key
    // wins). Empty when neither.
    std::vector<Resolved> ResolveKeyOrLabel(std::string_view keyOrLabel) const {
        if (auto one = ResolveKey(keyOrLabel)) return {*one};
        std::vector<Resolved> out;
        std::unordered_set<std::string> seen;
        for (const auto& c : catalogues) {
            for (const CatalogueAsset* asset : c->file.AssetsWithLabel(keyOrLabel)) {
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
        std::set<std::pair<const LoadedCatalogue*, std::string>> seenKeys;
        std::set<std::string> seenBundles;
        std::vector<Resolved> stack(assets.rbegin(), assets.rend());
        while (!stack.empty()) {
            Resolved r = std::move(stack.back());
            stack.pop_back();
            if (!seenKeys.insert({r.catalogue.get(), r.asset->key}).second) continue;
            const CatalogueBundle* bundle = r.catalogue->file.FindBundle(r.asset->bundle);
            if (bundle && seenBundles.insert(bundle->sha256).second) {
                out.push_back(NeededBundle{*bundle, r.catalogue->folderUrl + "/" + bundle->path});
            }
            for (auto d = r.asset->dependencies.rbegin(); d != r.asset->dependencies.rend(); ++d) {
                if (const CatalogueAsset* dependency = r.catalogue->file.FindAsset(*d)) {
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
                fetch->done = true;
                fetch->error = error;
            } else {
                fetch->temp = cache.NewTempPath(b.bundle.sha256);
                HttpRequest request;
                request.url = b.url;
                request.allowedSchemes = AllowedSchemes();
                // One byte more than declared is already a failure; zero would mean "no cap".
                request.maxResponseBytes = std::max<std::uint64_t>(b.bundle.size, 1);
                request.downloadPath = fetch->temp.string();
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
            const HttpResponse& response = fetch.http.Response();
            if (response.result == HttpResult::Success) {
                fetch.ok = cache.Commit(fetch.temp, fetch.sha256, fetch.size, fetch.error);
                if (fetch.ok)
                    Log::Info("Content bundle downloaded: " + fetch.path + " (" + std::to_string(fetch.size) +
                              " bytes)");
            } else if (response.result == HttpResult::DataProcessingError &&
                       response.error.find("exceeds the limit") != std::string::npos) {
                fetch.error = "more bytes than the " + std::to_string(fetch.size) + " the catalogue declares";
            } else {
                fetch.error = DescribeHttpFailure(response);
            }
            if (!fetch.ok) fs::remove(fetch.temp, ignored);
            fetch.done = true;
            it = fetches.erase(it);
        }
    }

    // Ends a wait: false with the state failed when a bundle could not be fetched.
    static bool CheckWait(OperationState& state, const BundleWait& wait, std::string_view key) {
        if (const Fetch* failed = wait.FirstFailure()) {
            Fail(state,
                 "Content " + Quoted(key) + ": bundle " + Quoted(failed->path) + " failed: " + failed->error);
            return false;
        }
        return true;
    }

    std::set<fs::path> TempsInFlight() const {
        std::set<fs::path> keep;
        for (const auto& [sha, fetch] : fetches) keep.insert(fetch->temp);
        return keep;
    }

    // ---------------------------------------------------------------------------------------------------
    // Loading

    Object* FindAsset(std::string_view assetType, std::string_view key) const override {
        for (const auto& [id, weak] : entries) {
            auto entry = weak.lock();
            if (entry && entry->key == key && entry->asset && entry->asset->assetType() == assetType) {
                return entry->asset.get();
            }
        }
        return nullptr;
    }

    // The loaded asset (loading it and its dependencies from the cache when needed). Null with an error.
    std::shared_ptr<AssetEntry> Acquire(const Resolved& r, std::string& error,
                                        std::vector<std::string>& chain) {
        const CatalogueAsset& a = *r.asset;
        const CatalogueBundle* bundle = r.catalogue->file.FindBundle(a.bundle);
        const std::string id = a.key + "\n" + bundle->sha256;
        if (auto it = entries.find(id); it != entries.end()) {
            if (auto entry = it->second.lock()) return entry;
        }
        if (a.kind == kSceneKind) {
            error = "Content " + Quoted(a.key) + " is a scene; load it with LoadSceneAsync";
            return nullptr;
        }
        if (std::find(chain.begin(), chain.end(), a.key) != chain.end() ||
            chain.size() > kMaxDependencyDepth) {
            error = "Content " + Quoted(a.key) + ": dependency cycle";
            return nullptr;
        }
        chain.push_back(a.key);
        auto entry = std::make_shared<AssetEntry>();
        entry->key = a.key;
        entry->kind = a.kind;
        entry->version = bundle->sha256;
        for (const std::string& dependencyKey : a.dependencies) {
            const CatalogueAsset* dependency = r.catalogue->file.FindAsset(dependencyKey);
            auto loaded = Acquire(Resolved{r.catalogue, dependency}, error, chain);
            if (!loaded) {
                chain.pop_back();
                return nullptr;
            }
            entry->dependencies.push_back(std::move(loaded));
        }
        chain.pop_back();

        auto loader = loaders.find(a.kind);
        if (loader == loaders.end()) {
            error = "Content " + Quoted(a.key) + ": no loader for the kind " + Quoted(a.kind);
            return nullptr;
        }
        std::string bytes, readError;
        if (!cache.Read(bundle->sha256, bytes, readError)) {
            error = "Content " + Quoted(a.key) + ": bundle " + Quoted(a.bundle) + " " + readError;
            return nullptr;
        }
        std::string loadError;
        try {
            entry->asset = loader->second(bytes, a.key, loadError);
        } catch (const std::exception& e) {
            loadError = e.what();
        }
        if (!entry->asset) {
            error = "Content " + Quoted(a.key) + ": bundle " + Quoted(a.bundle) +
                    " does not load: " + (loadError.empty() ? "no asset" : loadError);
            return nullptr;
        }
        if (entry->asset->name().empty()) entry->asset->setName(a.key);
        std::erase_if(entries, [](const auto& e) { return e.second.expired(); });
        entries[id] = entry;
        return entry;
    }

    std::shared_ptr<AssetEntry> Acquire(const Resolved& r, std::string& error) {
        std::vector<std::string> chain;
        return Acquire(r, error, chain);
    }

    static bool KindMatches(const CatalogueAsset& asset, std::string_view assetType) {
        return asset.kind != kSceneKind && (assetType.empty() || asset.kind == assetType);
    }
};

// ---------------------------------------------------------------------------------------------------------

ContentCatalogue::ContentCatalogue(World& world) : impl_(std::make_unique<Impl>(world)) {}

ContentCatalogue::~ContentCatalogue() = default;

std::string ContentCatalogue::DefaultCatalogUrl() {
    return Settings::Current().ContentStorageBase() + std::string(kCatalogPath);
}

void ContentCatalogue::SetCacheFolder(fs::path folder) {
    impl_->cache.SetCacheFolder(std::move(folder));
}

fs::path ContentCatalogue::cacheFolder() const {
    return impl_->cache.folder().parent_path();
}

void ContentCatalogue::RegisterLoader(std::string kind, Loader loader) {
    impl_->loaders[std::move(kind)] = std::move(loader);
}

AsyncOperationHandle ContentCatalogue::InitializeAsync() {
    Impl& d = *impl_;
    return AsyncOperationHandle(d.Start("InitializeAsync", [&d](OperationState& s) {
        std::string error;
        if (!d.cache.Prepare(error)) {
            Impl::Fail(s, "Content catalogue initialisation failed: " + error);
            return true;
        }
        d.cache.RemoveTemps(d.TempsInFlight());
        s.Succeed();
        return true;
    }));
}

AsyncHandle<std::string> ContentCatalogue::LoadContentCatalogAsync(const std::string& url) {
    Impl& d = *impl_;
    auto http = std::make_shared<std::optional<HttpOperation>>();
    auto state =
        d.Start("LoadContentCatalogAsync(" + MaskSecrets(url) + ")", [&d, url, http](OperationState& s) {
            if (!*http) {
                *http = d.FetchText(url);
                return false;
            }
            if (!(*http)->IsDone()) return false;
            std::string error;
            auto loaded = d.ParseCatalogue(url, **http, error);
            if (!loaded) {
                Impl::Fail(s, error);
                return true;
            }
            const std::size_t count = loaded->file.assets().size();
            d.Install(std::move(loaded));
            Log::Info("Content catalogue loaded: " + MaskSecrets(url) + " (" + std::to_string(count) +
                      " assets)");
            s.Succeed(url);
            return true;
        });
    return AsyncHandle<std::string>(AsyncOperationHandle(state));
}

namespace {
// Catalogue files fetched again, for the update check and the update.
struct Refetch {
    std::string id;
    HttpOperation http;
};
using Refetches = std::vector<Refetch>;

bool AllDone(const Refetches& list) {
    return std::all_of(list.begin(), list.end(), [](const Refetch& r) { return r.http.IsDone(); });
}
}  // namespace

AsyncHandle<std::vector<std::string>> ContentCatalogue::CheckForCatalogUpdates() {
    Impl& d = *impl_;
    auto checks = std::make_shared<std::optional<Refetches>>();
    auto state = d.Start("CheckForCatalogUpdates", [&d, checks](OperationState& s) {
        if (!*checks) {
            checks->emplace();
            for (const auto& c : d.catalogues) (*checks)->push_back(Refetch{c->id, d.FetchText(c->id)});
            return false;
        }
        if (!AllDone(**checks)) return false;
        std::vector<std::string> changed;
        for (const auto& c : **checks) {
            const HttpResponse& response = c.http.Response();
            if (response.result != HttpResult::Success) {
                Impl::Fail(s,
                           "Content catalogue " + MaskSecrets(c.id) +
                               " could not be checked: " + DescribeHttpFailure(response),
                           LogLevel::Warning);
                return true;
            }
            auto loaded = d.FindCatalogue(c.id);
            if (loaded && Sha256Hex(response.body) != loaded->textHash) changed.push_back(c.id);
        }
        s.Succeed(std::move(changed));
        return true;
    });
    return AsyncHandle<std::vector<std::string>>(AsyncOperationHandle(state));
}

AsyncHandle<std::vector<std::string>> ContentCatalogue::UpdateCatalogs(std::vector<std::string> ids) {
    Impl& d = *impl_;
    struct Context {
        std::vector<std::string> ids;
        std::optional<Refetches> updates;
        std::vector<std::string> errors;
    };
    auto context = std::make_shared<Context>();
    context->ids = std::move(ids);
    auto state = d.Start("UpdateCatalogs", [&d, context](OperationState& s) {
        Context& c = *context;
        if (!c.updates) {
            c.updates.emplace();
            if (c.ids.empty()) {
                for (const auto& loaded : d.catalogues) c.ids.push_back(loaded->id);
            }
            for (const auto& id : c.ids) {
                if (d.FindCatalogue(id)) {
                    c.updates->push_back(Refetch{id, d.FetchText(id)});
                } else {
                    c.errors.push_back("Content catalogue " + MaskSecrets(id) + " is not loaded");
                }
            }
            return false;
        }
        if (!AllDone(*c.updates)) return false;
        std::vector<std::string> replaced;
        for (const auto& u : *c.updates) {
            std::string error;
            auto fresh = d.ParseCatalogue(u.id, u.http, error);
            if (!fresh) {
                c.errors.push_back(error);
                continue;
            }
            auto current = d.FindCatalogue(u.id);
            if (current && current->textHash == fresh->textHash) continue;
            d.Install(std::move(fresh));
            replaced.push_back(u.id);
            Log::Info("Content catalogue updated: " + MaskSecrets(u.id));
        }
        if (c.errors.empty()) {
            s.Succeed(std::move(replaced));
            return true;
        }
        std::string text = c.errors.front();
        for (std::size_t i = 1; i < c.errors.size(); ++i) text += "; " + c.errors[i];
        s.result = std::move(replaced);
        // Recoverable: the catalogue already loaded stays in use.
        Impl::Fail(s, text + " (the loaded version is kept)", LogLevel::Warning);
        return true;
    });
    return AsyncHandle<std::vector<std::string>>(AsyncOperationHandle(state));
}

AsyncHandle<std::int64_t> ContentCatalogue::GetDownloadSizeAsync(const ContentKey& keyOrLabel) {
    Impl& d = *impl_;
    auto state = d.Start(
        "GetDownloadSizeAsync(" + keyOrLabel.value + ")", [&d, key = keyOrLabel.value](OperationState& s) {
            auto assets = d.ResolveKeyOrLabel(key);
            if (assets.empty()) {
                Impl::Fail(s, InvalidKey(key));
                return true;
            }
            const auto missing = static_cast<std::int64_t>(d.MissingBytes(Impl::BundlesFor(assets)));
            Log::Info("Download size of " + key + ": " + std::to_string(missing) + " bytes");
            s.Succeed(missing);
            return true;
        });
    return AsyncHandle<std::int64_t>(AsyncOperationHandle(state));
}

AsyncOperationHandle ContentCatalogue::DownloadDependenciesAsync(const ContentKey& keyOrLabel) {
    Impl& d = *impl_;
    auto wait = std::make_shared<std::optional<BundleWait>>();
    auto state = d.Start("DownloadDependenciesAsync(" + keyOrLabel.value + ")",
                         [&d, key = keyOrLabel.value, wait](OperationState& s) {
                             if (!*wait) {
                                 auto assets = d.ResolveKeyOrLabel(key);
                                 if (assets.empty()) {
                                     Impl::Fail(s, InvalidKey(key));
                                     return true;
                                 }
                                 *wait = d.StartBundles(Impl::BundlesFor(assets));
                             }
                             s.percent = (*wait)->Progress();
                             if (!(*wait)->Done()) return false;
                             if (Impl::CheckWait(s, **wait, key)) s.Succeed();
                             return true;
                         });
    return AsyncOperationHandle(state);
}

namespace {
// The first part of every load: resolve the key, check its kind, fetch the bundles it needs.
struct LoadContext {
    std::string key;
    std::optional<Resolved> resolved;
    std::optional<BundleWait> wait;
};
}  // namespace

AsyncOperationHandle ContentCatalogue::LoadAssetUntyped(const ContentKey& key, std::string_view assetType) {
    Impl& d = *impl_;
    auto context = std::make_shared<LoadContext>();
    context->key = key.value;
    auto state = d.Start(
        "LoadAssetAsync(" + key.value + ")", [&d, context, type = std::string(assetType)](OperationState& s) {
            LoadContext& c = *context;
            if (!c.wait) {
                c.resolved = d.ResolveKey(c.key);
                if (!c.resolved) {
                    Impl::Fail(s, InvalidKey(c.key));
                    return true;
                }
                if (!Impl::KindMatches(*c.resolved->asset, type)) {
                    Impl::Fail(s, "Content " + Quoted(c.key) + " is a " + c.resolved->asset->kind +
                                      ", not a " + (type.empty() ? std::string("loadable asset") : type));
                    return true;
                }
                c.wait = d.StartBundles(Impl::BundlesFor({*c.resolved}));
            }
            s.percent = 0.99f * c.wait->Progress();
            if (!c.wait->Done()) return false;
            if (!Impl::CheckWait(s, *c.wait, c.key)) return true;
            std::string error;
            auto entry = d.Acquire(*c.resolved, error);
            if (!entry) {
                Impl::Fail(s, error);
                return true;
            }
            s.held.push_back(entry);
            s.Succeed(RefBase(entry->asset.get()));
            return true;
        });
    return AsyncOperationHandle(state);
}

AsyncOperationHandle ContentCatalogue::LoadAssetsUntyped(const ContentKey& label, std::string_view assetType,
                                                         std::function<void(Asset*)> perItem) {
    Impl& d = *impl_;
    struct Context {
        std::string label;
        std::vector<Resolved> assets;
        std::optional<BundleWait> wait;
    };
    auto context = std::make_shared<Context>();
    context->label = label.value;
    auto step = [&d, context, type = std::string(assetType),
                 perItem = std::move(perItem)](OperationState& s) {
        Context& c = *context;
        if (!c.wait) {
            for (auto& r : d.ResolveKeyOrLabel(c.label)) {
                if (Impl::KindMatches(*r.asset, type)) c.assets.push_back(std::move(r));
            }
            if (c.assets.empty()) {
                Impl::Fail(s, InvalidKey(c.label));
                return true;
            }
            c.wait = d.StartBundles(Impl::BundlesFor(c.assets));
        }
        s.percent = 0.99f * c.wait->Progress();
        if (!c.wait->Done()) return false;
        if (!Impl::CheckWait(s, *c.wait, c.label)) return true;
        // All or nothing: every item loads before the first callback.
        std::vector<std::shared_ptr<AssetEntry>> loaded;
        for (const auto& r : c.assets) {
            std::string error;
            auto entry = d.Acquire(r, error);
            if (!entry) {
                Impl::Fail(s, error);
                return true;
            }
            loaded.push_back(std::move(entry));
        }
        std::vector<RefBase> result;
        for (const auto& entry : loaded) {
            s.held.push_back(entry);
            result.emplace_back(entry->asset.get());
        }
        for (const auto& entry : loaded) {
            if (!perItem) break;
            try {
                perItem(entry->asset.get());
            } catch (const std::exception& e) {
                Log::Error("Exception in a per-item callback of " + s.debugName + ": " + e.what());
            }
            if (!s.valid) return true;  // released from inside the callback
        }
        s.Succeed(std::move(result));
        return true;
    };
    return AsyncOperationHandle(d.Start("LoadAssetsAsync(" + label.value + ")", std::move(step)));
}

AsyncHandle<SceneInstance> ContentCatalogue::LoadSceneAsync(const ContentKey& key, LoadSceneMode mode,
                                                            bool activateOnLoad, int priority) {
    Impl& d = *impl_;
    auto context = std::make_shared<LoadContext>();
    context->key = key.value;
    auto step = [&d, context, mode, activateOnLoad, priority, requested = false](OperationState& s) mutable {
        LoadContext& c = *context;
        if (requested) {
            s.Observe();
            return s.done;
        }
        // Every way out before the request gives up the scene's turn.
        const auto fail = [&](std::string text) {
            std::erase(d.sceneOrder, &s);
            Impl::Fail(s, std::move(text));
            return true;
        };
        if (!c.wait) {
            c.resolved = d.ResolveKey(c.key);
            if (!c.resolved) return fail(InvalidKey(c.key));
            if (c.resolved->asset->kind != kSceneKind)
                return fail("Content " + Quoted(c.key) + " is a " + c.resolved->asset->kind +
                            ", not a scene");
            c.wait = d.StartBundles(Impl::BundlesFor({*c.resolved}));
        }
        s.percent = 0.9f * c.wait->Progress();
        if (!c.wait->Done()) return false;
        if (const Fetch* failed = c.wait->FirstFailure()) {
            return fail("Content " + Quoted(c.key) + ": bundle " + Quoted(failed->path) +
                        " failed: " + failed->error);
        }
        // Scenes go to the scene manager in the order they were asked for, so scenes asked for together
        // are built in the same frame whichever finished downloading first.
        if (d.sceneOrder.empty() || d.sceneOrder.front() != &s) return false;

        const CatalogueAsset& asset = *c.resolved->asset;
        const auto& catalogue = c.resolved->catalogue;
        for (const std::string& dependencyKey : asset.dependencies) {
            std::string error;
            auto entry = d.Acquire(Resolved{catalogue, catalogue->file.FindAsset(dependencyKey)}, error);
            if (!entry) return fail(error);
            s.held.push_back(std::move(entry));
        }
        const CatalogueBundle* bundle = catalogue->file.FindBundle(asset.bundle);
        std::string bytes, error;
        if (!d.cache.Read(bundle->sha256, bytes, error))
            return fail("Content " + Quoted(c.key) + ": bundle " + Quoted(asset.bundle) + " " + error);
        std::shared_ptr<const SceneDocument> document = SceneDocument::Parse(bytes, asset.bundle, error, &d);
        if (document && document->isTemplate()) error = asset.bundle + " is a template, not a scene document";
        if (!document || document->isTemplate())
            return fail("Content " + Quoted(c.key) + " does not load: " + error);
        World& world = d.world;
        auto operation = world.sceneManager().LoadSceneAsync(
            document->sceneName(), asset.bundle,
            [document, &world](Scene& scene, std::string& buildError) {
                return document->Builder(world)(scene, buildError);
            },
            mode, activateOnLoad);
        operation->priority = priority;
        requested = true;
        d.sceneOrder.pop_front();
        s.percent = 0.9f;
        // Seen by whoever asks first: a task waiting on the handle resumes in the frame the scene was built.
        s.observe = [operation, key = c.key](OperationState& st) {
            if (!operation->IsDone()) return;
            if (!operation->succeeded() || !operation->scene()) {
                Impl::Fail(st,
                           "Content " + Quoted(key) + ": the scene failed to load: " + operation->error());
                return;
            }
            st.watch = RefBase(operation->scene());
            st.Succeed(RefBase(operation->scene()));
        };
        return false;
    };
    auto state = d.Start("LoadSceneAsync(" + key.value + ")", std::move(step));
    d.sceneOrder.push_back(state.get());
    return AsyncHandle<SceneInstance>(AsyncOperationHandle(state));
}

AsyncHandle<GameObject*> ContentCatalogue::InstantiateAsync(const ContentKey& key, Transform* parent,
                                                            bool instantiateInWorldSpace) {
    Impl& d = *impl_;
    auto context = std::make_shared<LoadContext>();
    context->key = key.value;
    auto step = [&d, context, parentRef = Ref<Transform>(parent),
                 instantiateInWorldSpace](OperationState& s) {
        LoadContext& c = *context;
        if (!c.wait) {
            c.resolved = d.ResolveKey(c.key);
            if (!c.resolved) {
                Impl::Fail(s, InvalidKey(c.key));
                return true;
            }
            if (c.resolved->asset->kind != ObjectTemplate::kAssetType) {
                Impl::Fail(
                    s, "Content " + Quoted(c.key) + " is a " + c.resolved->asset->kind + ", not a template");
                return true;
            }
            c.wait = d.StartBundles(Impl::BundlesFor({*c.resolved}));
        }
        s.percent = 0.99f * c.wait->Progress();
        if (!c.wait->Done()) return false;
        if (!Impl::CheckWait(s, *c.wait, c.key)) return true;
        if (parentRef.wasAssigned() && !parentRef) {
            Impl::Fail(
                s, "Content " + Quoted(c.key) + ": the parent was destroyed before the instance was made");
            return true;
        }
        std::string error;
        auto entry = d.Acquire(*c.resolved, error);
        if (!entry) {
            Impl::Fail(s, error);
            return true;
        }
        const auto& objectTemplate = static_cast<const ObjectTemplate&>(*entry->asset);
        GameObject* instance = objectTemplate.Instantiate(d.world, parentRef.get(), instantiateInWorldSpace);
        if (!instance) {
            Impl::Fail(s, "Content " + Quoted(c.key) + ": the template has no object");
            return true;
        }
        s.held.push_back(entry);
        s.watch = RefBase(instance);
        s.destroyWatchOnRelease = true;
        s.Succeed(RefBase(instance));
        return true;
    };
    auto state = d.Start("InstantiateAsync(" + key.value + ")", std::move(step));
    return AsyncHandle<GameObject*>(AsyncOperationHandle(state));
}

bool ContentCatalogue::ReleaseInstance(GameObject* instance) {
    if (!instance) return false;
    for (const auto& r : impl_->retained) {
        if (r->destroyWatchOnRelease && r->watch.object() == instance) {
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
    impl_->Release(handle.state());
}

bool ContentCatalogue::ClearCache() {
    std::string error;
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
    std::unordered_set<std::string> seen;
    for (const auto& c : impl_->catalogues) {
        for (const auto& asset : c->file.assets()) {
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

}  // namespace engine
