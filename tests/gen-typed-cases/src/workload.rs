// The Workload records (cv-spec/objects/workload*.hpp): keys, order,
// presence and integer widths as declared there.
use serde::Deserialize;
use serde_json::{json, Value};
use std::collections::BTreeMap;

use crate::{outcome, record_cases};

fn one() -> u32 {
    1
}
pub(crate) fn yes() -> bool {
    true
}

#[derive(Deserialize)]
#[serde(rename_all = "kebab-case")]
#[allow(dead_code)]
pub(crate) enum AgentKind {
    Telegraf,
    ElasticAgent,
    CorvaneAgent,
    Vector,
    Logstash,
}

#[derive(Deserialize)]
#[serde(deny_unknown_fields, rename_all = "camelCase")]
#[allow(dead_code)]
struct Workload {
    connector: String,
    agent_kind: AgentKind,
    version: String,
    #[serde(default)]
    image: Option<String>,
    #[serde(default = "one")]
    replicas: u32,
    #[serde(default)]
    labels: BTreeMap<String, String>,
    #[serde(default)]
    pod_annotations: BTreeMap<String, String>,
    #[serde(default)]
    ports: Vec<WorkloadPort>,
    #[serde(default)]
    resources: Option<WorkloadResources>,
    #[serde(default)]
    persistence: Option<WorkloadPersistence>,
    #[serde(default)]
    volumes: Vec<WorkloadVolume>,
    #[serde(default)]
    max_unavailable: Option<u32>,
    #[serde(default)]
    node_selector: BTreeMap<String, String>,
    #[serde(default)]
    tolerations: Vec<Toleration>,
    #[serde(default)]
    priority_class_name: Option<String>,
    #[serde(default)]
    topology_spread: Vec<WorkloadSpread>,
    #[serde(default)]
    env: Vec<WorkloadEnv>,
    #[serde(default)]
    pod_monitor: Option<WorkloadPodMonitor>,
}

#[derive(Deserialize)]
#[serde(deny_unknown_fields)]
#[allow(dead_code)]
struct WorkloadPort {
    name: String,
    port: u16,
    #[serde(default)]
    protocol: Option<String>,
    #[serde(default)]
    routes: Vec<WorkloadRoute>,
}

#[derive(Deserialize)]
#[serde(deny_unknown_fields)]
#[allow(dead_code)]
struct WorkloadRoute {
    #[serde(default)]
    name: Option<String>,
    #[serde(default)]
    host: Option<String>,
}

#[derive(Deserialize)]
#[serde(deny_unknown_fields, rename_all = "camelCase")]
#[allow(dead_code)]
struct WorkloadSpread {
    topology_key: String,
    #[serde(default = "one")]
    max_skew: u32,
    #[serde(default)]
    when_unsatisfiable: Option<String>,
}

#[derive(Deserialize)]
#[serde(deny_unknown_fields)]
#[allow(dead_code)]
struct Toleration {
    #[serde(default)]
    key: Option<String>,
    #[serde(default)]
    operator: Option<String>,
    #[serde(default)]
    value: Option<String>,
    #[serde(default)]
    effect: Option<String>,
}

#[derive(Deserialize)]
#[serde(deny_unknown_fields)]
#[allow(dead_code)]
struct WorkloadResources {
    #[serde(default)]
    requests: BTreeMap<String, String>,
    #[serde(default)]
    limits: BTreeMap<String, String>,
}

#[derive(Deserialize)]
#[serde(deny_unknown_fields, rename_all = "camelCase")]
#[allow(dead_code)]
struct WorkloadPersistence {
    size: String,
    #[serde(default)]
    storage_class: Option<String>,
}

#[derive(Deserialize)]
#[serde(deny_unknown_fields, rename_all = "camelCase")]
#[allow(dead_code)]
struct WorkloadPodMonitor {
    port: String,
    #[serde(default)]
    path: Option<String>,
    #[serde(default)]
    interval: Option<String>,
    #[serde(default)]
    scrape_timeout: Option<String>,
}

#[derive(Deserialize)]
#[serde(deny_unknown_fields, rename_all = "camelCase")]
#[allow(dead_code)]
struct WorkloadEnv {
    name: String,
    #[serde(default)]
    value: Option<String>,
    #[serde(default)]
    value_from: Option<WorkloadEnvSource>,
}

#[derive(Deserialize)]
#[serde(deny_unknown_fields, rename_all = "camelCase")]
#[allow(dead_code)]
struct WorkloadEnvSource {
    #[serde(default)]
    config_map_key_ref: Option<WorkloadKeyRef>,
    #[serde(default)]
    secret_key_ref: Option<WorkloadKeyRef>,
    #[serde(default)]
    field_ref: Option<WorkloadFieldRef>,
    #[serde(default)]
    resource_field_ref: Option<WorkloadResourceFieldRef>,
}

#[derive(Deserialize)]
#[serde(deny_unknown_fields)]
#[allow(dead_code)]
struct WorkloadKeyRef {
    name: String,
    key: String,
    #[serde(default)]
    optional: Option<bool>,
}

#[derive(Deserialize)]
#[serde(deny_unknown_fields, rename_all = "camelCase")]
#[allow(dead_code)]
struct WorkloadFieldRef {
    field_path: String,
}

#[derive(Deserialize)]
#[serde(deny_unknown_fields)]
#[allow(dead_code)]
struct WorkloadResourceFieldRef {
    resource: String,
    #[serde(default)]
    divisor: Option<String>,
}

#[derive(Deserialize)]
#[serde(deny_unknown_fields, rename_all = "camelCase")]
#[allow(dead_code)]
struct WorkloadVolume {
    name: String,
    mount_path: String,
    #[serde(default = "yes")]
    read_only: bool,
    #[serde(default)]
    config_map: Option<String>,
    #[serde(default)]
    secret: Option<String>,
    #[serde(default)]
    persistent_volume_claim: Option<String>,
    #[serde(default)]
    empty_dir: Option<WorkloadEmptyDir>,
    #[serde(default)]
    projected: Option<WorkloadProjected>,
}

#[derive(Deserialize)]
#[serde(deny_unknown_fields, rename_all = "camelCase")]
#[allow(dead_code)]
struct WorkloadEmptyDir {
    #[serde(default)]
    size_limit: Option<String>,
    #[serde(default)]
    medium: Option<String>,
}

#[derive(Deserialize)]
#[serde(deny_unknown_fields)]
#[allow(dead_code)]
struct WorkloadProjected {
    sources: Vec<WorkloadProjection>,
}

#[derive(Deserialize)]
#[serde(deny_unknown_fields, rename_all = "camelCase")]
#[allow(dead_code)]
struct WorkloadProjection {
    #[serde(default)]
    config_map: Option<WorkloadProjectedObject>,
    #[serde(default)]
    secret: Option<WorkloadProjectedObject>,
    #[serde(default, rename = "downwardAPI")]
    downward_api: Option<WorkloadDownwardApi>,
}

#[derive(Deserialize)]
#[serde(deny_unknown_fields)]
#[allow(dead_code)]
struct WorkloadProjectedObject {
    name: String,
    #[serde(default)]
    items: Vec<WorkloadKeyPath>,
    #[serde(default)]
    optional: Option<bool>,
}

#[derive(Deserialize)]
#[serde(deny_unknown_fields)]
#[allow(dead_code)]
struct WorkloadKeyPath {
    key: String,
    path: String,
}

#[derive(Deserialize)]
#[serde(deny_unknown_fields)]
#[allow(dead_code)]
struct WorkloadDownwardApi {
    items: Vec<WorkloadFieldPath>,
}

#[derive(Deserialize)]
#[serde(deny_unknown_fields, rename_all = "camelCase")]
#[allow(dead_code)]
struct WorkloadFieldPath {
    path: String,
    field_path: String,
}

pub fn read(type_name: &str, value: &Value) -> Option<Value> {
    Some(match type_name {
        "Workload" => outcome::<Workload>(value),
        "WorkloadPort" => outcome::<WorkloadPort>(value),
        "WorkloadRoute" => outcome::<WorkloadRoute>(value),
        "WorkloadSpread" => outcome::<WorkloadSpread>(value),
        "Toleration" => outcome::<Toleration>(value),
        "WorkloadResources" => outcome::<WorkloadResources>(value),
        "WorkloadPersistence" => outcome::<WorkloadPersistence>(value),
        "WorkloadPodMonitor" => outcome::<WorkloadPodMonitor>(value),
        "WorkloadEnv" => outcome::<WorkloadEnv>(value),
        "WorkloadEnvSource" => outcome::<WorkloadEnvSource>(value),
        "WorkloadKeyRef" => outcome::<WorkloadKeyRef>(value),
        "WorkloadFieldRef" => outcome::<WorkloadFieldRef>(value),
        "WorkloadResourceFieldRef" => outcome::<WorkloadResourceFieldRef>(value),
        "WorkloadVolume" => outcome::<WorkloadVolume>(value),
        "WorkloadEmptyDir" => outcome::<WorkloadEmptyDir>(value),
        "WorkloadProjected" => outcome::<WorkloadProjected>(value),
        "WorkloadProjection" => outcome::<WorkloadProjection>(value),
        "WorkloadProjectedObject" => outcome::<WorkloadProjectedObject>(value),
        "WorkloadKeyPath" => outcome::<WorkloadKeyPath>(value),
        "WorkloadDownwardApi" => outcome::<WorkloadDownwardApi>(value),
        "WorkloadFieldPath" => outcome::<WorkloadFieldPath>(value),
        _ => return None,
    })
}

// One valid value per record with every field set (nested values kept
// small), and the field keys in declaration order.
pub fn samples() -> Vec<(&'static str, Value, Vec<&'static str>)> {
    vec![
        ("Workload", json!({"connector": "k8s", "agentKind": "vector", "version": "1", "image": "i", "replicas": 2,
                            "labels": {"a": "b"}, "podAnnotations": {"c": "d"}, "ports": [{"name": "web", "port": 80}],
                            "resources": {}, "persistence": {"size": "1Gi"},
                            "volumes": [{"name": "v", "mountPath": "/d"}], "maxUnavailable": 0,
                            "nodeSelector": {"e": "f"}, "tolerations": [{}], "priorityClassName": "p",
                            "topologySpread": [{"topologyKey": "z"}], "env": [{"name": "A"}],
                            "podMonitor": {"port": "web"}}),
         vec!["connector", "agentKind", "version", "image", "replicas", "labels", "podAnnotations", "ports",
              "resources", "persistence", "volumes", "maxUnavailable", "nodeSelector", "tolerations",
              "priorityClassName", "topologySpread", "env", "podMonitor"]),
        ("WorkloadPort", json!({"name": "web", "port": 8080, "protocol": "TCP", "routes": [{"name": "r"}]}),
         vec!["name", "port", "protocol", "routes"]),
        ("WorkloadRoute", json!({"name": "r", "host": "h"}), vec!["name", "host"]),
        ("WorkloadSpread", json!({"topologyKey": "z", "maxSkew": 2, "whenUnsatisfiable": "DoNotSchedule"}),
         vec!["topologyKey", "maxSkew", "whenUnsatisfiable"]),
        ("Toleration", json!({"key": "k", "operator": "Equal", "value": "v", "effect": "NoSchedule"}),
         vec!["key", "operator", "value", "effect"]),
        ("WorkloadResources", json!({"requests": {"cpu": "1"}, "limits": {"memory": "1Gi"}}),
         vec!["requests", "limits"]),
        ("WorkloadPersistence", json!({"size": "1Gi", "storageClass": "fast"}), vec!["size", "storageClass"]),
        ("WorkloadPodMonitor", json!({"port": "web", "path": "/m", "interval": "30s", "scrapeTimeout": "5s"}),
         vec!["port", "path", "interval", "scrapeTimeout"]),
        ("WorkloadEnv", json!({"name": "A", "value": "x", "valueFrom": {"fieldRef": {"fieldPath": "f"}}}),
         vec!["name", "value", "valueFrom"]),
        ("WorkloadEnvSource", json!({"configMapKeyRef": {"name": "c", "key": "k"},
                                     "secretKeyRef": {"name": "s", "key": "k", "optional": true},
                                     "fieldRef": {"fieldPath": "f"}, "resourceFieldRef": {"resource": "r"}}),
         vec!["configMapKeyRef", "secretKeyRef", "fieldRef", "resourceFieldRef"]),
        ("WorkloadKeyRef", json!({"name": "c", "key": "k", "optional": false}), vec!["name", "key", "optional"]),
        ("WorkloadFieldRef", json!({"fieldPath": "metadata.name"}), vec!["fieldPath"]),
        ("WorkloadResourceFieldRef", json!({"resource": "limits.cpu", "divisor": "1m"}), vec!["resource", "divisor"]),
        ("WorkloadVolume", json!({"name": "v", "mountPath": "/d", "readOnly": false, "configMap": "c", "secret": "s",
                                  "persistentVolumeClaim": "p", "emptyDir": {}, "projected": {"sources": []}}),
         vec!["name", "mountPath", "readOnly", "configMap", "secret", "persistentVolumeClaim", "emptyDir",
              "projected"]),
        ("WorkloadEmptyDir", json!({"sizeLimit": "1Gi", "medium": "Memory"}), vec!["sizeLimit", "medium"]),
        ("WorkloadProjected", json!({"sources": [{"secret": {"name": "s"}}]}), vec!["sources"]),
        ("WorkloadProjection", json!({"configMap": {"name": "c"}, "secret": {"name": "s"},
                                      "downwardAPI": {"items": []}}),
         vec!["configMap", "secret", "downwardAPI"]),
        ("WorkloadProjectedObject", json!({"name": "c", "items": [{"key": "k", "path": "p"}], "optional": true}),
         vec!["name", "items", "optional"]),
        ("WorkloadKeyPath", json!({"key": "k", "path": "p"}), vec!["key", "path"]),
        ("WorkloadDownwardApi", json!({"items": [{"path": "p", "fieldPath": "metadata.labels"}]}), vec!["items"]),
        ("WorkloadFieldPath", json!({"path": "p", "fieldPath": "metadata.labels"}), vec!["path", "fieldPath"]),
    ]
}

pub fn typed_cases() -> Vec<Value> {
    let mut cases: Vec<(String, Value)> = Vec::new();
    for (name, sample, keys) in samples() {
        cases.extend(record_cases(name, &sample, &keys));
    }
    // Faults deep in the body: the path runs through lists and records.
    let deep = [
        json!({"volumes": [{"name": "v", "mountPath": "/d"},
                           {"name": "w", "mountPath": "/e", "projected": {"sources": [{"downwardAPI": {"items": [{"path": "p"}]}}]}}]}),
        json!({"env": [{"name": "A", "valueFrom": {"secretKeyRef": {"name": "s", "key": "k", "optional": "no"}}}]}),
        json!({"ports": [{"name": "a", "port": 1}, {"name": "b", "port": 70000}]}),
        json!({"ports": [{"name": "a", "port": 1, "routes": [{}, {"path": "/"}]}]}),
        json!({"resources": {"requests": {"cpu": 1}}}),
        json!({"topologySpread": [{"topologyKey": "z", "maxSkew": -1}]}),
        json!({"tolerations": [{"tolerationSeconds": 30}]}),
    ];
    for mut d in deep {
        for (k, v) in [("connector", json!("k8s")), ("agentKind", json!("vector")), ("version", json!("1"))] {
            d[k] = v;
        }
        cases.push(("Workload".into(), d));
    }
    cases
        .into_iter()
        .map(|(t, v)| {
            let error = read(&t, &v).unwrap();
            json!({"type": t, "value": v, "error": error})
        })
        .collect()
}
