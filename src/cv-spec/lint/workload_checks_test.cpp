// Workload documents through the spec-file check.
#include <gtest/gtest.h>

#include "cv-spec/lint/lint_rows_test.hpp"

namespace cv::spec {
namespace workload_checks_test {

using lint_rows_test::Case;
using lint_rows_test::Finding;
using lint_rows_test::findings_of;
using lint_rows_test::spec_document;

// A Workload named `name`; `spec` follows the required keys under [spec].
std::string workload(std::string_view name, std::string_view spec, std::string_view version = "0.45.0") {
  // Fills the three required keys with valid values, so findings come only from `spec` or from a
  // later replace of the connector, agent kind or version text.
  return spec_document("Workload", name,
                       "connector = \"prod/observability\"\nagentKind = \"vector\"\nversion = \"" +
                           std::string(version) + "\"\n" + std::string(spec));
}

// Every case runs under the same file name, and the whole list of findings is compared, so an
// extra or a missing finding also fails.
void check(std::string_view name, const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    EXPECT_EQ(findings_of("workloads/agg.toml", workload(name, c.spec)), c.want) << name << "\n" << c.spec;
  }
}

// A list holding one finding, built from code, message and path.
std::vector<Finding> one(std::string code, std::string message, std::string path) {
  return {{std::move(code), std::move(message), std::move(path)}};
}

TEST(WorkloadChecks, Name) {
  const std::string message = "a Workload's name is a DNS label of at most 52 characters";
  // 52 bytes sit exactly on the Workload bound and give no finding.
  EXPECT_EQ(findings_of("workloads/agg.toml", workload(std::string(52, 'w'), "")), std::vector<Finding>{});
  EXPECT_EQ(findings_of("workloads/agg.toml", workload("web-1", "")), std::vector<Finding>{});
  // 53 characters make a valid object name but too long a Workload name.
  EXPECT_EQ(findings_of("workloads/agg.toml", workload(std::string(53, 'w'), "")),
            one("workload.name", message, "metadata.name"));
  // These break the object-name rule as well: two findings each.
  for (std::string name : {"Web", "web_1", "-web", "web-"}) {
    // The Workload finding is expected before the object-name one, and both point at
    // metadata.name.
    EXPECT_EQ(findings_of("workloads/agg.toml", workload(name, "")),
              (std::vector<Finding>{{"workload.name", message, "metadata.name"},
                                    {"spec.invalid_name", "invalid Workload name \"" + name + "\"", "metadata.name"}}))
        << name;
  }
}

// Each row swaps a connector into the generated text. The bad rows cover a missing "/", an empty
// cluster or namespace, a second "/", an empty DNS piece, upper case and a 254-byte cluster.
TEST(WorkloadChecks, Connector) {
  for (const auto& [connector, ok] :
       std::vector<std::pair<std::string, bool>>{{"prod/observability", true},
                                                 {"eu.prod-1/agents", true},
                                                 {"prod", false},
                                                 {"prod/", false},
                                                 {"/agents", false},
                                                 {"prod/agents/x", false},
                                                 {"prod..x/agents", false},
                                                 {"Prod/agents", false},
                                                 {std::string(254, 'c') + "/agents", false}}) {
    auto text = workload("agg", "");
    // 18 is the length of "prod/observability", so the whole value is replaced.
    text.replace(text.find("prod/observability"), 18, connector);
    EXPECT_EQ(findings_of("workloads/agg.toml", text),
              ok ? std::vector<Finding>{}
                 : one("workload.connector", "connector \"" + connector + "\" is not <cluster>/<namespace>",
                       "spec.connector"))
        << connector;
  }
  // Quoting: a double quote and a tab are escaped in the message.
  auto text = workload("agg", "");
  // The inserted text holds TOML escapes: the value becomes a, a double quote, b and a tab, and
  // the message shows them escaped again.
  text.replace(text.find("prod/observability"), 18, "a\\\"b\\t");
  EXPECT_EQ(findings_of("workloads/agg.toml", text),
            one("workload.connector", "connector \"a\\\"b\\t\" is not <cluster>/<namespace>", "spec.connector"));
}

TEST(WorkloadChecks, AgentKindVersionImageReplicas) {
  for (const auto& [version, ok] : std::vector<std::pair<std::string, bool>>{{"0.45.0", true},
                                                                             {"v0.45.0", true},
                                                                             {"vv0.45.0", true},
                                                                             {"0.45", true},
                                                                             {"1", true},
                                                                             {"0.45.0-rc.1", true},
                                                                             {"latest", false},
                                                                             {"0.45.0.1", false},
                                                                             {" 0.45.0", false},
                                                                             {"0.45.0 ", false},
                                                                             {"0.45.0\\u00a0", false},
                                                                             {"", false}}) {
    EXPECT_EQ(findings_of("workloads/agg.toml", workload("agg", "", version)),
              ok ? std::vector<Finding>{}
                 : one("workload.version",
                       "version \"" + (version == "0.45.0\\u00a0" ? std::string("0.45.0\\u{a0}") : version) +
                           "\" is not a Vector version",
                       "spec.version"))
        << version;
  }
  // Another agent kind is reported, and its version is still judged.
  auto text = workload("agg", "", "latest");
  // 8 is the length of the quoted "vector", quotes included.
  text.replace(text.find("\"vector\""), 8, "\"telegraf\"");
  EXPECT_EQ(findings_of("workloads/agg.toml", text),
            (std::vector<Finding>{{"workload.agent_kind", "Workloads run Vector", "spec.agentKind"},
                                  {"workload.version", "version \"latest\" is not a Vector version", "spec.version"}}));

  // A bare or path-qualified repository passes. A tag, a digest, a registry port, the empty text
  // and a space each give the one image finding. replicas 0 and 100 pass, and 101 does not.
  const std::string image = "image is a repository without tag or digest";
  check("agg", {
                   {"image = \"vector\"\n", {}},
                   {"image = \"mirror/vector\"\nreplicas = 100\n", {}},
                   {"replicas = 0\n", {}},
                   {"image = \"mirror/vector:0.45\"\n", one("workload.image", image, "spec.image")},
                   {"image = \"vector@sha256:ab\"\n", one("workload.image", image, "spec.image")},
                   {"image = \"registry:5000/vector\"\n", one("workload.image", image, "spec.image")},
                   {"image = \"\"\n", one("workload.image", image, "spec.image")},
                   {"image = \"my image\"\n", one("workload.image", image, "spec.image")},
                   {"replicas = 101\n", one("workload.replicas", "replicas is at most 100", "spec.replicas")},
               });
}

// An empty label value and a free-form annotation value pass. "k8s.X" gets two findings: its
// upper-case letter fails the key rule and its prefix belongs to the connector. A 257-byte value
// and a value with a tab each fail the value rule under their own key. A key with a space fails
// the key rule, and each of two reserved keys gives one finding.
TEST(WorkloadChecks, LabelsAndAnnotations) {
  check("agg",
        {
            {"labels = { tier = \"\" }\npodAnnotations = { \"team/owner\" = \"any thing\" }\n", {}},
            {"labels = { \"k8s.io/zone\" = \"a\" }\n",
             one("workload.labels", "label \"k8s.io/zone\": k8s.* labels come from the connector", "spec.labels")},
            {"labels = { Zone = \"a\" }\n", one("workload.labels", "invalid label \"Zone\"", "spec.labels")},
            {"labels = { \"k8s.X\" = \"a\" }\n",
             {{"workload.labels", "invalid label \"k8s.X\"", "spec.labels"},
              {"workload.labels", "label \"k8s.X\": k8s.* labels come from the connector", "spec.labels"}}},
            {"labels = { a = \"" + std::string(257, 'v') + "\", b = \"x\\ty\" }\n",
             {{"workload.labels", "invalid label \"a\"", "spec.labels"},
              {"workload.labels", "invalid label \"b\"", "spec.labels"}}},
            {"podAnnotations = { \"Owner Name\" = \"x\" }\n",
             one("workload.pod_annotations", "annotation \"Owner Name\" is not a key like example.com/name",
                 "spec.podAnnotations")},
            {"podAnnotations = { \"corvane.io/agent\" = \"x\", \"openshift.io/required-scc\" = \"y\" }\n",
             {{"workload.pod_annotations",
               "annotation \"corvane.io/agent\" is the connector's or changes the pods' security profile",
               "spec.podAnnotations"},
              {"workload.pod_annotations",
               "annotation \"openshift.io/required-scc\" is the connector's or changes the pods' security profile",
               "spec.podAnnotations"}}},
        });
}

TEST(WorkloadChecks, PortsAndRoutes) {
  // Builds the expected finding for a refused port name.
  const auto port_name = [](std::string name) {
    return Finding{"workload.port", "port name \"" + name + "\" must be a unique DNS label of at most 15 characters",
                   "spec.ports"};
  };
  // Builds the expected finding for a refused route name, whether derived or given.
  const auto route_name = [](std::string name) {
    return Finding{"workload.route", "route name \"" + name + "\" must be a unique DNS label of at most 63 characters",
                   "spec.ports"};
  };
  // With a pod monitor on "api", a repeated "api" gives only the port finding, since the first
  // copy is already among the port names the monitor looks up.
  const std::string monitor = "podMonitor = { port = \"api\" }\n";
  // A 17-byte "metrics-exporter1" never enters the port names, so the monitor that names it is
  // reported too. 8686 and 0 are refused and 8687 passes. UDP with routes, lower-case "udp" and
  // SCTP fail, while UDP without routes and TCP with an unnamed route pass. A given route name
  // repeated across ports is reported once, and route hosts that are empty, upper-case, hold an
  // empty piece or end in a dot each fail.
  check(
      "web",
      {
          {"ports = [{ name = \"api\", port = 8080 }, { name = \"api\", port = 8081 }]\n" + monitor,
           {port_name("api")}},
          {"ports = [{ name = \"metrics-exporter1\", port = 9598 }]\npodMonitor = { port = \"metrics-exporter1\" }\n",
           {{"workload.pod_monitor", "podMonitor port \"metrics-exporter1\" is not one of the Workload's ports",
             "spec.podMonitor.port"},
            port_name("metrics-exporter1")}},
          {"ports = [{ name = \"a\", port = 8686 }, { name = \"b\", port = 0 }, { name = \"c\", port = 8687 }]\n",
           {{"workload.port", "port 0 is not available (8686 is the Vector API's)", "spec.ports"},
            {"workload.port", "port 8686 is not available (8686 is the Vector API's)", "spec.ports"}}},
          {"ports = [{ name = \"a\", port = 514, protocol = \"UDP\" }, { name = \"b\", port = 80, protocol = \"TCP\","
           " routes = [{}] }]\n",
           {}},
          {"ports = [{ name = \"a\", port = 514, protocol = \"UDP\", routes = [{ name = \"syslog\" }] },"
           " { name = \"b\", port = 515, protocol = \"udp\" }, { name = \"c\", port = 516, protocol = \"SCTP\" }]\n",
           {{"workload.port", "protocol \"SCTP\": TCP, or UDP without routes", "spec.ports"},
            {"workload.port", "protocol \"UDP\": TCP, or UDP without routes", "spec.ports"},
            {"workload.port", "protocol \"udp\": TCP, or UDP without routes", "spec.ports"}}},
          // Two unnamed routes of one port derive the same name.
          {"ports = [{ name = \"api\", port = 8080, routes = [{}, {}] }]\n", {route_name("web-api")}},
          {"ports = [{ name = \"a\", port = 1, routes = [{ name = \"public\" }] }, { name = \"b\", port = 2, routes ="
           " [{ name = \"public\", host = \"logs.internal\" }] }]\n",
           {route_name("public")}},
          {"ports = [{ name = \"a\", port = 1, routes = [{ host = \"Logs.internal\" }, { name = \"r2\", host ="
           " \"logs..internal\" }, { name = \"r3\", host = \"logs.internal.\" }, { name = \"r4\", host = \"\" }] }]\n",
           {{"workload.route", "route host \"\" is not a DNS name", "spec.ports"},
            {"workload.route", "route host \"Logs.internal\" is not a DNS name", "spec.ports"},
            {"workload.route", "route host \"logs..internal\" is not a DNS name", "spec.ports"},
            {"workload.route", "route host \"logs.internal.\" is not a DNS name", "spec.ports"}}},
      });
  // An invalid Workload name: its derived route names are not reported on
  // their own, but a repetition is.
  const std::string name_message = "a Workload's name is a DNS label of at most 52 characters";
  // With the invalid name "wEb", the single derived "wEb-api" is not reported. The next call adds
  // a second unnamed route, and its repeat of "wEb-api" is reported.
  EXPECT_EQ(
      findings_of("workloads/agg.toml", workload("wEb", "ports = [{ name = \"api\", port = 1, routes = [{}] }]\n")),
      (std::vector<Finding>{{"workload.name", name_message, "metadata.name"},
                            {"spec.invalid_name", "invalid Workload name \"wEb\"", "metadata.name"}}));
  EXPECT_EQ(
      findings_of("workloads/agg.toml", workload("wEb", "ports = [{ name = \"api\", port = 1, routes = [{}, {}] }]\n")),
      (std::vector<Finding>{{"workload.name", name_message, "metadata.name"},
                            {"spec.invalid_name", "invalid Workload name \"wEb\"", "metadata.name"},
                            route_name("wEb-api")}));
  // 52 + "-" + 7 = 60 bytes pass; 52 + "-" + 15 = 68 do not.
  const std::string long_name(52, 'w');
  // The Workload and port names are both valid here; only the derived route name runs past 63
  // bytes.
  check(long_name, {{"ports = [{ name = \"metrics\", port = 1, routes = [{}] }]\n", {}},
                    {"ports = [{ name = \"metrics-export1\", port = 1, routes = [{}] }]\n",
                     {route_name(long_name + "-metrics-export1")}}});
}

TEST(WorkloadChecks, SpreadMonitorAndScheduling) {
  // Builds the expected finding for a topology spread entry, keyed by its topology key.
  const auto spread = [](std::string key) {
    return Finding{"workload.topology_spread",
                   "topologySpread \"" + key +
                       "\": a label key, maxSkew 1 to 10, whenUnsatisfiable ScheduleAnyway or DoNotSchedule",
                   "spec.topologySpread"};
  };
  const std::string toleration =
      "a toleration's operator is Equal or Exists, its effect NoSchedule, PreferNoSchedule or NoExecute";
  // An entry with only a key passes, so maxSkew and whenUnsatisfiable may be left out; maxSkew 0
  // and 11, a lower-case "scheduleAnyway" and an upper-case key each give one finding. Monitor
  // durations accept "1m30s" and "500ms" but refuse "15", "1.5s" and "1d", and a path with a
  // space, or an empty path, fails. Tolerations with an absent operator or effect pass, while
  // "exists", "Never" and an upper-case priority class are reported.
  check("agg",
        {
            {"topologySpread = [{ topologyKey = \"zone\" }, { topologyKey = \"a\", maxSkew = 10, whenUnsatisfiable ="
             " \"DoNotSchedule\" }, { topologyKey = \"b\", maxSkew = 1, whenUnsatisfiable = \"ScheduleAnyway\" }]\n",
             {}},
            {"topologySpread = [{ topologyKey = \"a\", maxSkew = 0 }, { topologyKey = \"b\", maxSkew = 11 },"
             " { topologyKey = \"c\", whenUnsatisfiable = \"scheduleAnyway\" }, { topologyKey = \"D\" }]\n",
             {spread("D"), spread("a"), spread("b"), spread("c")}},
            {"ports = [{ name = \"metrics\", port = 9598 }]\npodMonitor = { port = \"metrics\", path = \"/metrics\","
             " interval = \"1m30s\", scrapeTimeout = \"500ms\" }\n",
             {}},
            {"ports = [{ name = \"metrics\", port = 9598 }]\npodMonitor = { port = \"metrics\", path = \"/met rics\","
             " interval = \"15\", scrapeTimeout = \"1.5s\" }\n",
             {{"workload.pod_monitor", "podMonitor interval \"15\" is not a duration like 30s or 1m",
               "spec.podMonitor.interval"},
              {"workload.pod_monitor", "podMonitor path is an absolute URL path", "spec.podMonitor.path"},
              {"workload.pod_monitor", "podMonitor scrapeTimeout \"1.5s\" is not a duration like 30s or 1m",
               "spec.podMonitor.scrapeTimeout"}}},
            {"ports = [{ name = \"metrics\", port = 9598 }]\npodMonitor = { port = \"metrics\", path = \"\","
             " interval = \"1d\" }\n",
             {{"workload.pod_monitor", "podMonitor interval \"1d\" is not a duration like 30s or 1m",
               "spec.podMonitor.interval"},
              {"workload.pod_monitor", "podMonitor path is an absolute URL path", "spec.podMonitor.path"}}},
            {"tolerations = [{ key = \"gpu\" }, { operator = \"Exists\", effect = \"NoExecute\" }]\n"
             "priorityClassName = \"system-high\"\n",
             {}},
            {"tolerations = [{ operator = \"exists\" }, { effect = \"Never\" }]\npriorityClassName = \"High\"\n",
             {{"workload.toleration", toleration, "spec.tolerations"},
              {"workload.toleration", toleration, "spec.tolerations"},
              {"workload.priority_class", "priorityClassName is a DNS name", "spec.priorityClassName"}}},
        });
}

TEST(WorkloadChecks, Environment) {
  // Builds the expected finding for an env name that is not an identifier or repeats an earlier
  // one.
  const auto bad_name = [](std::string name) {
    return Finding{"workload.env", "env name \"" + name + "\" must be a unique identifier", "spec.env"};
  };
  // Builds the expected finding for a name under a reserved prefix.
  const auto reserved = [](std::string name) {
    return Finding{"workload.env", "env name \"" + name + "\": VECTOR_*, CORVANE_* and LD_* are reserved", "spec.env"};
  };
  // Lower-case "vector_log" and the bare "VECTOR" and "LD" pass, so the expected results treat the
  // reserved prefixes as case-sensitive and including the underscore. A leading digit, a hyphen,
  // the empty name and "ÄPFEL" fail, and the two "L" entries give a single finding. value and
  // valueFrom exclude each other and one is required, and valueFrom names exactly one source. A
  // fieldRef must be a pod field, and a resourceFieldRef a limits or requests resource with a
  // quantity divisor. In key references, "..", upper case and "/" fail.
  check(
      "agg",
      {
          {"env = [{ name = \"LOG_LEVEL\", value = \"info\" }, { name = \"_x\", value = \"\" }, { name = \"a1\","
           " value = \"1\" }, { name = \"vector_log\", value = \"1\" }, { name = \"VECTOR\", value = \"1\" },"
           " { name = \"LD\", value = \"1\" }]\n",
           {}},
          {"env = [{ name = \"1A\", value = \"\" }, { name = \"LOG-LEVEL\", value = \"\" }, { name = \"\", value ="
           " \"\" }, { name = \"ÄPFEL\", value = \"\" }, { name = \"L\", value = \"\" }, { name = \"L\", value ="
           " \"\" }]\n",
           {bad_name(""), bad_name("1A"), bad_name("L"), bad_name("LOG-LEVEL"), bad_name("ÄPFEL")}},
          {"env = [{ name = \"VECTOR_LOG\", value = \"\" }, { name = \"CORVANE_INSTANCE_ID\", value = \"\" },"
           " { name = \"LD_PRELOAD\", value = \"\" }]\n",
           {reserved("CORVANE_INSTANCE_ID"), reserved("LD_PRELOAD"), reserved("VECTOR_LOG")}},
          // A refused name still has its source tested, and shows in that message.
          {"env = [{ name = \"X\" }, { name = \"1Y\", value = \"v\", valueFrom = { fieldRef = { fieldPath ="
           " \"metadata.name\" } } }]\n",
           {{"workload.env", "env \"1Y\": names value or valueFrom, not both", "spec.env"},
            {"workload.env", "env \"X\": names value or valueFrom", "spec.env"},
            bad_name("1Y")}},
          {"env = [{ name = \"A\", valueFrom = {} }, { name = \"B\", valueFrom = { fieldRef = { fieldPath ="
           " \"metadata.name\" }, secretKeyRef = { name = \"s\", key = \"k\" } } }]\n",
           {{"workload.env",
             "env \"A\": valueFrom names exactly one of configMapKeyRef, secretKeyRef, fieldRef, resourceFieldRef",
             "spec.env"},
            {"workload.env",
             "env \"B\": valueFrom names exactly one of configMapKeyRef, secretKeyRef, fieldRef, resourceFieldRef",
             "spec.env"}}},
          {"env = [{ name = \"A\", valueFrom = { fieldRef = { fieldPath = \"metadata.name\" } } },"
           " { name = \"B\", valueFrom = { fieldRef = { fieldPath = \"spec.containers\" } } }]\n",
           {{"workload.env", "env \"B\": fieldRef \"spec.containers\" is not a pod field of the downward API",
             "spec.env"}}},
          {"env = [{ name = \"A\", valueFrom = { resourceFieldRef = { resource = \"limits.cpu\", divisor = \"1m\" } } "
           "},"
           " { name = \"B\", valueFrom = { resourceFieldRef = { resource = \"cpu\" } } },"
           " { name = \"C\", valueFrom = { resourceFieldRef = { resource = \"limits.cpu\", divisor = \"x\" } } }]\n",
           {{"workload.env",
             "env \"B\": resourceFieldRef \"cpu\": limits or requests of cpu, memory, ephemeral-storage, a quantity "
             "as divisor",
             "spec.env"},
            {"workload.env",
             "env \"C\": resourceFieldRef \"limits.cpu\": limits or requests of cpu, memory, ephemeral-storage, a "
             "quantity as divisor",
             "spec.env"}}},
          {"env = [{ name = \"A\", valueFrom = { configMapKeyRef = { name = \"app-config\", key = \"log.level\" } } },"
           " { name = \"B\", valueFrom = { secretKeyRef = { name = \"app\", key = \"..\" } } },"
           " { name = \"C\", valueFrom = { configMapKeyRef = { name = \"App\", key = \"a/b\" } } }]\n",
           {{"workload.env", "env \"B\": \"app\"/\"..\" is not an object name and key", "spec.env"},
            {"workload.env", "env \"C\": \"App\"/\"a/b\" is not an object name and key", "spec.env"}}},
      });
}

// Resources accept cpu, memory and ephemeral-storage with quantities under requests and limits; an
// unknown resource, a non-quantity and an upper-case "CPU" are each reported. "10GB" fails as a
// size because "GB" is not a suffix, and "Fast" fails as a storage class because of its capital.
TEST(WorkloadChecks, ResourcesAndPersistence) {
  check(
      "agg",
      {
          {"resources = { requests = { cpu = \"500m\" }, limits = { memory = \"1Gi\", ephemeral-storage = \"2Gi\" } }\n"
           "persistence = { size = \"10Gi\", storageClass = \"fast-ssd\" }\n",
           {}},
          {"resources = { requests = { gpu = \"1\", cpu = \"half\" }, limits = { CPU = \"1\" } }\n",
           {{"workload.resources", "CPU = \"1\": cpu, memory or ephemeral-storage with a quantity", "spec.resources"},
            {"workload.resources", "cpu = \"half\": cpu, memory or ephemeral-storage with a quantity",
             "spec.resources"},
            {"workload.resources", "gpu = \"1\": cpu, memory or ephemeral-storage with a quantity", "spec.resources"}}},
          {"persistence = { size = \"10GB\", storageClass = \"Fast\" }\n",
           {{"workload.persistence", "size \"10GB\" is not a quantity", "spec.persistence.size"},
            {"workload.persistence", "storageClass is a DNS name", "spec.persistence.storageClass"}}},
      });
}

TEST(WorkloadChecks, Volumes) {
  // Builds the expected finding for a refused volume name.
  const auto name = [](std::string v) {
    return Finding{"workload.volume", "volume name \"" + v + "\" is reserved, repeated or no DNS label",
                   "spec.volumes"};
  };
  // Builds the expected finding for a mount path that is relative or lies in a protected
  // directory.
  const auto mount = [](std::string path) {
    return Finding{"workload.volume",
                   "mountPath \"" + path +
                       "\" must be absolute and outside /etc/vector, /var/lib/vector, "
                       "/var/run/secrets, /tmp",
                   "spec.volumes"};
  };
  // Builds one inline volume table; an empty source leaves the source key out.
  const auto vol = [](std::string name, std::string path, std::string source) {
    return "{ name = \"" + name + "\", mountPath = \"" + path + "\"" + (source.empty() ? "" : ", " + source) + " }";
  };
  const std::string cm = "configMap = \"app-config\"";
  // The second "config" repeats the first, and "tmp" and "data" are refused though they are DNS
  // labels and not repeated. "/etc/vector-extra" and "/tmpfiles" pass, so protected directories
  // are matched by whole segments, and "/data/" passes too. A relative path and a missing source
  // each give a finding. "..", the protected directories themselves and any path under them fail,
  // and empty or "." segments don't get round this. Two sources at once, non-DNS object names, a
  // lower-case medium and a non-quantity sizeLimit are each reported.
  check("agg",
        {
            {"volumes = [" + vol("config", "/data", cm) + ", " + vol("config", "/etc/vector-extra", cm) + ", " +
                 vol("tmp", "/tmpfiles", cm) + ", " + vol("data", "/data/", cm) + "]\n",
             {name("config"), name("data"), name("tmp")}},
            {"volumes = [" + vol("cache", "cache", "") + "]\n",
             {mount("cache"),
              {"workload.volume",
               "volume \"cache\" names exactly one of configMap, secret, persistentVolumeClaim, emptyDir, projected",
               "spec.volumes"}}},
            {"volumes = [" + vol("a", "/etc/vector", cm) + ", " + vol("b", "/etc/vector/conf", cm) + ", " +
                 vol("c", "/tmp", cm) + ", " + vol("d", "/var/run/secrets/x", cm) + ", " +
                 vol("e", "/data/../etc", cm) + "]\n",
             {mount("/data/../etc"), mount("/etc/vector"), mount("/etc/vector/conf"), mount("/tmp"),
              mount("/var/run/secrets/x")}},
            // Empty and "." segments do not lead out of a protected directory.
            {"volumes = [" + vol("a", "//etc/vector", cm) + ", " + vol("b", "/etc/./vector", cm) + ", " +
                 vol("c", "/./tmp/x", cm) + ", " + vol("d", "/var/lib//vector/", cm) + "]\n",
             {mount("/./tmp/x"), mount("//etc/vector"), mount("/etc/./vector"), mount("/var/lib//vector/")}},
            {"volumes = [" + vol("a", "/a", "configMap = \"App\", secret = \"s\"") + ", " +
                 vol("b", "/b", "persistentVolumeClaim = \"claim_1\"") + "]\n",
             {{"workload.volume",
               "volume \"a\" names exactly one of configMap, secret, persistentVolumeClaim, "
               "emptyDir, projected",
               "spec.volumes"},
              {"workload.volume", "volume \"a\": the object is a DNS name", "spec.volumes"},
              {"workload.volume", "volume \"b\": the object is a DNS name", "spec.volumes"}}},
            {"volumes = [" + vol("a", "/a", "emptyDir = { medium = \"Memory\", sizeLimit = \"1Gi\" }") + ", " +
                 vol("b", "/b", "emptyDir = { medium = \"memory\" }") + ", " +
                 vol("c", "/c", "emptyDir = { sizeLimit = \"lots\", medium = \"x\" }") + "]\n",
             {{"workload.volume", "volume \"b\": emptyDir medium is Memory or left out", "spec.volumes"},
              {"workload.volume", "volume \"c\": emptyDir sizeLimit is not a quantity", "spec.volumes"}}},
        });
}

TEST(WorkloadChecks, ProjectedVolumes) {
  // Wraps the given sources in a projected volume named "p".
  const auto projected = [](std::string sources) {
    return "volumes = [{ name = \"p\", mountPath = \"/p\", projected = { sources = [" + sources + "] } }]\n";
  };
  // One finding for volume "p", with the given reason.
  const auto problem = [](std::string why) {
    return std::vector<Finding>{{"workload.volume", "volume \"p\": " + why, "spec.volumes"}};
  };
  const std::string fields =
      "projected downwardAPI: relative paths and metadata fields (name, namespace, uid, labels, annotations)";
  // Config map, downward API and secret sources pass together. No sources, an empty source entry,
  // a ".." path, a downward API path with "..", a non-metadata field and empty items each fail.
  // Two bad config map sources give one finding, named after the first, "app".
  check(
      "agg",
      {
          {projected("{ configMap = { name = \"app\", items = [{ key = \"a.b\", path = \"conf/a\" }] } },"
                     " { downwardAPI = { items = [{ path = \"podinfo/labels\", fieldPath = \"metadata.labels\" }] } },"
                     " { secret = { name = \"creds\" } }"),
           {}},
          {projected(""), problem("projected has no sources")},
          {projected("{}"), problem("a projected source names exactly one of configMap, secret, downwardAPI")},
          {projected("{ configMap = { name = \"app\", items = [{ key = \"k\", path = \"../x\" }] } },"
                     " { configMap = { name = \"Bad\" } }"),
           problem("projected \"app\": an object name, keys and relative paths without ..")},
          {projected("{ downwardAPI = { items = [{ path = \"../labels\", fieldPath = \"metadata.labels\" }] } }"),
           problem(fields)},
          {projected("{ downwardAPI = { items = [{ path = \"node\", fieldPath = \"spec.nodeName\" }] } }"),
           problem(fields)},
          {projected("{ downwardAPI = { items = [] } }"), problem(fields)},
      });
}

}  // namespace workload_checks_test
}  // namespace cv::spec
