// The ai submodule (AIRandom, its AugmentationParams record, GradientNoise,
// LatentSampler) and the module-level factories of the same three classes.
// In the submodule a missing generator means the constructing thread's own; in
// the module's factories it means the module's shared generator. A pickle or copy
// is a fresh object with the same parameters and step (see pickling.hpp).
#include <string>
#include <tuple>

#include "exports.hpp"
#include "pickling.hpp"

using ostrel::OstrelCore;

namespace ostrel_py {

namespace {
using GAIRandom = Guarded<ostrel::ai::AIRandom>;
using GGradientNoise = Guarded<ostrel::ai::GradientNoise>;
using GLatentSampler = Guarded<ostrel::ai::LatentSampler>;

// The three classes' constructors, with None meaning `fallback` (null: the
// constructing thread's generator).
GAIRandom make_ai_random(CoreRef* rng, OstrelCore* fallback) {
    // A null rng, which is what Python's None becomes, selects the fallback; the lambda builds the
    // object around whichever generator pointer make_guarded hands it.
    return make_guarded<ostrel::ai::AIRandom>(rng, fallback, [](OstrelCore* p) { return ostrel::ai::AIRandom(p); });
}

GGradientNoise make_gradient_noise(double initial_scale, double decay, CoreRef* rng, OstrelCore* fallback) {
    // The lambda captures the parameters by reference, so it must run before this function returns
    // and must not be stored.
    return make_guarded<ostrel::ai::GradientNoise>(
        rng, fallback, [&](OstrelCore* p) { return ostrel::ai::GradientNoise(initial_scale, decay, p); });
}

GLatentSampler make_latent_sampler(std::size_t latent_dim, const std::string& distribution, CoreRef* rng,
                                   OstrelCore* fallback) {
    return make_guarded<ostrel::ai::LatentSampler>(
        rng, fallback, [&](OstrelCore* p) { return ostrel::ai::LatentSampler(latent_dim, distribution, p); });
}

}  // namespace

// Registers the classes in the ai submodule, then their methods, then their pickling. The methods
// reach the wrapped object through self.get() and convert results for Python. The constructors
// here pass a null fallback, which is what sets them apart from the module-level factories.
void bind_ai(py::module_& m) {
    using Aug = ostrel::ai::AIRandom::AugmentationParams;
    py::module_ sub = m.def_submodule("ai", "AI/ML randomness features");
    // All four types are registered before any method is defined, because pybind11 writes a
    // method's signature when it is defined and can name only types it already knows.
    py::class_<GAIRandom> air(sub, "AIRandom");
    py::class_<Aug> aug(sub, "AugmentationParams");
    py::class_<GGradientNoise> gn(sub, "GradientNoise");
    py::class_<GLatentSampler> ls(sub, "LatentSampler");

    // pybind11 passes None to a pointer parameter as null, which makes rng optional.
    air.def(py::init([](CoreRef* rng) { return make_ai_random(rng, nullptr); }), py::arg("rng") = py::none())
        .def(
            "gradient_noise",
            [](GAIRandom& self, std::size_t shape, double scale) {
                return vector_to_numpy(self.get().gradient_noise(shape, scale));
            },
            py::arg("shape"), py::arg("scale") = 0.1)
        .def(
            "latent_vector",
            [](GAIRandom& self, std::size_t dim, const std::string& distribution) {
                return vector_to_numpy(self.get().latent_vector(dim, distribution));
            },
            py::arg("dim"), py::arg("distribution") = "normal")
        .def(
            "dropout_mask",
            [](GAIRandom& self, std::size_t size, double keep_prob) {
                return copy_to_numpy(self.get().dropout_mask(size, keep_prob));
            },
            py::arg("size"), py::arg("keep_prob") = 0.5)
        .def("augmentation_params", [](GAIRandom& self) { return self.get().augmentation_params(); })
        .def("mini_batch", [](GAIRandom& self, std::size_t dataset_size,
                              std::size_t batch_size) { return self.get().mini_batch(dataset_size, batch_size); })
        .def(
            "exploration_noise",
            [](GAIRandom& self, std::size_t action_dim, double scale) {
                return vector_to_numpy(self.get().exploration_noise(action_dim, scale));
            },
            py::arg("action_dim"), py::arg("scale") = 0.2);

    // No constructor is bound, so Python gets these records only from augmentation_params(). That
    // returns by value, so writing to a field changes the caller's record and not the generator
    // object.
    aug.def_readwrite("rotation", &Aug::rotation)
        .def_readwrite("scale", &Aug::scale)
        .def_readwrite("brightness", &Aug::brightness)
        .def_readwrite("contrast", &Aug::contrast)
        .def_readwrite("flip_horizontal", &Aug::flip_horizontal)
        .def_readwrite("flip_vertical", &Aug::flip_vertical);

    // These defaults are repeated in register_module_ai_factories; change both together, or the
    // same call will build different schedules depending on which name is used.
    gn.def(py::init([](double initial_scale, double decay, CoreRef* rng) {
               return make_gradient_noise(initial_scale, decay, rng, nullptr);
           }),
           py::arg("initial_scale") = 0.01, py::arg("decay") = 0.99, py::arg("rng") = py::none())
        .def("add_noise",
             [](GGradientNoise& self, const ArrayLike& gradients) {
                 // add_noise sees only a flat vector, so the shape of a nested input is not
                 // carried to the result; a caller with a matrix has to reshape what comes back.
                 return vector_to_numpy(self.get().add_noise(flatten(gradients)));
             })
        .def("reset", [](GGradientNoise& self) { self.get().reset(); })
        .def("get_step", [](GGradientNoise& self) { return self.get().get_step(); })
        .def("get_current_scale", [](GGradientNoise& self) { return self.get().get_current_scale(); });

    ls.def(py::init([](std::size_t latent_dim, const std::string& distribution, CoreRef* rng) {
               return make_latent_sampler(latent_dim, distribution, rng, nullptr);
           }),
           py::arg("latent_dim"), py::arg("distribution") = "normal", py::arg("rng") = py::none())
        .def(
            "sample", [](GLatentSampler& self, std::size_t n) { return arrays_list(self.get().sample(n)); },
            py::arg("n") = 1)
        .def("sample_one", [](GLatentSampler& self) { return vector_to_numpy(self.get().sample_one()); })
        .def(
            "interpolate",
            [](GLatentSampler& self, const ArrayLike& z1, const ArrayLike& z2, std::size_t steps) {
                // Both endpoints are flattened first, so the points on the path come back as flat
                // vectors whatever the shape of z1 and z2.
                return arrays_list(self.get().interpolate(flatten(z1), flatten(z2), steps));
            },
            py::arg("z1"), py::arg("z2"), py::arg("steps") = 10)
        .def("get_latent_dim", [](GLatentSampler& self) { return self.get().get_latent_dim(); })
        .def("get_distribution", [](GLatentSampler& self) { return self.get().get_distribution(); });

    // Each def_pickle call pairs a function that reads an object's parameters with one that
    // rebuilds it from a generator and those parameters. AIRandom has no parameters besides its
    // generator, so its tuple is empty.
    def_pickle(
        air, [](const ostrel::ai::AIRandom&) { return std::tuple<>(); },
        [](OstrelCore* rng) { return ostrel::ai::AIRandom(rng); });
    // The order of the tuple must match the parameters after rng in the rebuilding lambda. The
    // initial scale is saved rather than the current one, since the decay is worked out again from
    // the step.
    def_pickle(
        gn,
        [](const ostrel::ai::GradientNoise& g) {
            return std::make_tuple(g.get_initial_scale(), g.get_decay(), g.get_step());
        },
        [](OstrelCore* rng, double initial_scale, double decay, std::size_t step) {
            ostrel::ai::GradientNoise g(initial_scale, decay, rng);
            // The constructor takes no step, so it is set afterwards; without this a copy taken at
            // step 500 would not continue from 500.
            g.set_step(step);
            return g;
        });
    // The latent dimension and distribution name are the whole saved state. The generator's state
    // is not in the tuple, so a copy's samples need not match the original's.
    def_pickle(
        ls,
        [](const ostrel::ai::LatentSampler& l) { return std::make_tuple(l.get_latent_dim(), l.get_distribution()); },
        [](OstrelCore* rng, std::size_t latent_dim, const std::string& distribution) {
            return ostrel::ai::LatentSampler(latent_dim, distribution, rng);
        });
}

// Module-level factories: None means the module's shared generator.
void register_module_ai_factories(py::module_& m) {
    // The address is taken once, at registration, and captured by all three factories. That
    // generator must therefore outlive them, and objects made here without an rng draw from the
    // same one and advance each other's sequence.
    OstrelCore* fallback = &default_rng();
    // These names are bound as functions, not classes: the objects they return are of the ai
    // submodule's types, so isinstance needs the submodule's name. Those types must be registered
    // by bind_ai before a factory is called, or pybind11 cannot convert the result.
    m.def("AIRandom", [fallback](CoreRef* rng) { return make_ai_random(rng, fallback); }, py::arg("rng") = py::none());
    m.def(
        "GradientNoise",
        [fallback](double initial_scale, double decay, CoreRef* rng) {
            return make_gradient_noise(initial_scale, decay, rng, fallback);
        },
        py::arg("initial_scale") = 0.01, py::arg("decay") = 0.99, py::arg("rng") = py::none());
    m.def(
        "LatentSampler",
        [fallback](std::size_t latent_dim, const std::string& distribution, CoreRef* rng) {
            return make_latent_sampler(latent_dim, distribution, rng, fallback);
        },
        py::arg("latent_dim"), py::arg("distribution") = "normal", py::arg("rng") = py::none());
}

}  // namespace ostrel_py
