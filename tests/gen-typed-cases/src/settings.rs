// The nine settings objects and the parts of the agent settings.
use crate::selector::Selector;
use serde::Deserialize;
use serde_json::{json, Value};

#[derive(Deserialize)]
#[serde(rename_all = "lowercase")]
#[allow(dead_code)]
enum HostTag {
    Lowercase,
    Inventory,
    Agent,
}

#[derive(Deserialize)]
#[serde(deny_unknown_fields, rename_all = "camelCase")]
#[allow(dead_code)]
struct Heartbeat {
    #[serde(default)]
    interval: Option<String>,
    #[serde(default)]
    log_level: Option<String>,
    #[serde(default)]
    log_limit: Option<u32>,
}

#[derive(Deserialize)]
#[serde(deny_unknown_fields, rename_all = "camelCase")]
#[allow(dead_code)]
struct LogstashHeartbeat {
    #[serde(default)]
    interval: Option<String>,
    #[serde(default)]
    ca_file: Option<String>,
}

#[derive(Deserialize)]
#[serde(deny_unknown_fields)]
#[allow(dead_code)]
struct HeartbeatStatus {
    #[serde(default)]
    fail: Option<String>,
    #[serde(default)]
    warn: Option<String>,
}

#[derive(Deserialize)]
#[serde(deny_unknown_fields)]
#[allow(dead_code)]
struct AgentTelemetry {
    #[serde(default = "crate::workload::yes")]
    enabled: bool,
    #[serde(default)]
    interval: Option<String>,
    #[serde(default)]
    selector: Option<Selector>,
}

#[derive(Deserialize)]
#[serde(deny_unknown_fields, rename_all = "camelCase")]
#[allow(dead_code)]
struct Tap {
    #[serde(default)]
    enabled: bool,
    #[serde(default)]
    max_seconds: Option<u32>,
    #[serde(default)]
    max_events: Option<u32>,
    #[serde(default)]
    redact: Vec<String>,
}

#[derive(Deserialize)]
#[serde(deny_unknown_fields, rename_all = "camelCase")]
#[allow(dead_code)]
struct TelegrafSettings {
    #[serde(default)]
    watch_interval: Option<String>,
    #[serde(default)]
    heartbeat: Option<Heartbeat>,
    #[serde(default)]
    status: Option<HeartbeatStatus>,
    #[serde(default)]
    telemetry: Option<AgentTelemetry>,
    #[serde(default)]
    projected_labels: Vec<String>,
    #[serde(default)]
    host_tag: Option<HostTag>,
    #[serde(default)]
    tap: Option<Tap>,
}

#[derive(Deserialize)]
#[serde(deny_unknown_fields, rename_all = "camelCase")]
#[allow(dead_code)]
struct VectorSettings {
    #[serde(default)]
    poll_interval: Option<String>,
    #[serde(default)]
    heartbeat: Option<Heartbeat>,
    #[serde(default)]
    projected_labels: Vec<String>,
    #[serde(default)]
    telemetry: Option<AgentTelemetry>,
    #[serde(default)]
    tap: Option<Tap>,
}

#[derive(Deserialize)]
#[serde(deny_unknown_fields, rename_all = "camelCase")]
#[allow(dead_code)]
struct LogstashSettings {
    #[serde(default)]
    poll_interval: Option<String>,
    #[serde(default)]
    heartbeat: Option<LogstashHeartbeat>,
    #[serde(default)]
    projected_labels: Vec<String>,
    #[serde(default)]
    tap: Option<Tap>,
}

#[derive(Deserialize)]
#[serde(deny_unknown_fields, rename_all = "camelCase")]
#[allow(dead_code)]
struct ElasticSettings {
    #[serde(default)]
    poll_timeout: Option<String>,
    #[serde(default)]
    projected_labels: Vec<String>,
    #[serde(default)]
    upgrade_source_uri: Option<String>,
}

#[derive(Deserialize)]
#[serde(deny_unknown_fields, rename_all = "camelCase")]
#[allow(dead_code)]
struct JourneySettings {
    #[serde(default)]
    metric_labels: Vec<String>,
    #[serde(default)]
    failed_runs_kept: Option<u32>,
    #[serde(default)]
    passed_runs_kept: Option<u32>,
}

#[derive(Deserialize)]
#[serde(deny_unknown_fields, rename_all = "camelCase")]
#[allow(dead_code)]
struct UsageSettings {
    #[serde(default)]
    metric_labels: Vec<String>,
}

#[derive(Deserialize)]
#[serde(deny_unknown_fields, rename_all = "camelCase")]
#[allow(dead_code)]
struct RetentionSettings {
    #[serde(default)]
    status_events: Option<String>,
    #[serde(default)]
    agent_logs: Option<String>,
    #[serde(default)]
    secret_deliveries: Option<String>,
    #[serde(default)]
    artifacts_unreferenced: Option<String>,
    #[serde(default)]
    silent_agents: Option<String>,
    #[serde(default)]
    diagnostics: Option<String>,
}

#[derive(Deserialize)]
#[serde(deny_unknown_fields, rename_all = "camelCase")]
#[allow(dead_code)]
struct AssistantSettings {
    #[serde(default)]
    default_model: Option<String>,
    #[serde(default)]
    prompt_addendum: Option<String>,
    #[serde(default)]
    mcp: bool,
}

#[derive(Deserialize)]
#[serde(deny_unknown_fields, rename_all = "camelCase")]
#[allow(dead_code)]
struct AlertingSettings {
    #[serde(default)]
    labels: Vec<String>,
    #[serde(default)]
    required_tags: Vec<String>,
    #[serde(default)]
    required_any_tags: Vec<String>,
    #[serde(default)]
    forbidden_tags: Vec<String>,
    #[serde(default)]
    forbidden_alert_labels: Vec<String>,
}

fn read(type_name: &str, value: &Value) -> Option<Value> {
    Some(match type_name {
        "Heartbeat" => crate::outcome::<Heartbeat>(value),
        "LogstashHeartbeat" => crate::outcome::<LogstashHeartbeat>(value),
        "HeartbeatStatus" => crate::outcome::<HeartbeatStatus>(value),
        "AgentTelemetry" => crate::outcome::<AgentTelemetry>(value),
        "Tap" => crate::outcome::<Tap>(value),
        "TelegrafSettings" => crate::outcome::<TelegrafSettings>(value),
        "VectorSettings" => crate::outcome::<VectorSettings>(value),
        "LogstashSettings" => crate::outcome::<LogstashSettings>(value),
        "ElasticSettings" => crate::outcome::<ElasticSettings>(value),
        "JourneySettings" => crate::outcome::<JourneySettings>(value),
        "UsageSettings" => crate::outcome::<UsageSettings>(value),
        "RetentionSettings" => crate::outcome::<RetentionSettings>(value),
        "AssistantSettings" => crate::outcome::<AssistantSettings>(value),
        "AlertingSettings" => crate::outcome::<AlertingSettings>(value),
        _ => return None,
    })
}

fn samples() -> Vec<(&'static str, Value, Vec<&'static str>)> {
    let heartbeat = json!({"interval": "30s", "logLevel": "info", "logLimit": 100});
    let telemetry = json!({"enabled": false, "interval": "1m", "selector": {"matchLabels": {"tier": "web"}}});
    let tap = json!({"enabled": true, "maxSeconds": 60, "maxEvents": 500, "redact": ["password"]});
    vec![
        ("Heartbeat", heartbeat.clone(), vec!["interval", "logLevel", "logLimit"]),
        ("LogstashHeartbeat", json!({"interval": "30s", "caFile": "/ca.pem"}), vec!["interval", "caFile"]),
        ("HeartbeatStatus", json!({"fail": "f", "warn": "w"}), vec!["fail", "warn"]),
        ("AgentTelemetry", telemetry.clone(), vec!["enabled", "interval", "selector"]),
        ("Tap", tap.clone(), vec!["enabled", "maxSeconds", "maxEvents", "redact"]),
        ("TelegrafSettings",
         json!({"watchInterval": "10s", "heartbeat": heartbeat.clone(), "status": {"fail": "f"},
                "telemetry": telemetry.clone(), "projectedLabels": ["team"], "hostTag": "agent", "tap": tap.clone()}),
         vec!["watchInterval", "heartbeat", "status", "telemetry", "projectedLabels", "hostTag", "tap"]),
        ("VectorSettings",
         json!({"pollInterval": "10s", "heartbeat": heartbeat, "projectedLabels": ["team"], "telemetry": telemetry,
                "tap": tap.clone()}),
         vec!["pollInterval", "heartbeat", "projectedLabels", "telemetry", "tap"]),
        ("LogstashSettings",
         json!({"pollInterval": "10s", "heartbeat": {"caFile": "/ca.pem"}, "projectedLabels": [], "tap": tap}),
         vec!["pollInterval", "heartbeat", "projectedLabels", "tap"]),
        ("ElasticSettings", json!({"pollTimeout": "5m", "projectedLabels": ["a"], "upgradeSourceUri": "https://u"}),
         vec!["pollTimeout", "projectedLabels", "upgradeSourceUri"]),
        ("JourneySettings", json!({"metricLabels": ["site"], "failedRunsKept": 10, "passedRunsKept": 0}),
         vec!["metricLabels", "failedRunsKept", "passedRunsKept"]),
        ("UsageSettings", json!({"metricLabels": ["site"]}), vec!["metricLabels"]),
        ("RetentionSettings",
         json!({"statusEvents": "30d", "agentLogs": "7d", "secretDeliveries": "1d", "artifactsUnreferenced": "90d",
                "silentAgents": "2d", "diagnostics": "14d"}),
         vec!["statusEvents", "agentLogs", "secretDeliveries", "artifactsUnreferenced", "silentAgents", "diagnostics"]),
        ("AssistantSettings", json!({"defaultModel": "m", "promptAddendum": "p", "mcp": true}),
         vec!["defaultModel", "promptAddendum", "mcp"]),
        ("AlertingSettings",
         json!({"labels": ["team"], "requiredTags": ["a"], "requiredAnyTags": ["b"], "forbiddenTags": ["c"],
                "forbiddenAlertLabels": ["d"]}),
         vec!["labels", "requiredTags", "requiredAnyTags", "forbiddenTags", "forbiddenAlertLabels"]),
    ]
}

pub fn typed_cases() -> Vec<Value> {
    crate::family_cases(samples(), read)
}
