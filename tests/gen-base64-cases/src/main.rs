// Writes the verdict of data-encoding's strict standard base64 decoder on
// hand-picked and generated texts: the decoded bytes in hex, or the error's
// kind (its display text) and position. The base64 test of cv-core compares
// our decoder with every case.
use data_encoding::BASE64;
use std::fmt::Write as _;

fn json_string(out: &mut String, text: &str) {
    out.push('"');
    for c in text.chars() {
        match c {
            '"' => out.push_str("\\\""),
            '\\' => out.push_str("\\\\"),
            c if (c as u32) < 0x20 => write!(out, "\\u{:04x}", c as u32).unwrap(),
            c => out.push(c),
        }
    }
    out.push('"');
}

// A fixed linear congruential generator: the same cases on every run.
struct Lcg(u64);
impl Lcg {
    fn next(&mut self) -> u64 {
        self.0 = self.0.wrapping_mul(6364136223846793005).wrapping_add(1442695040888963407);
        self.0 >> 33
    }
    fn below(&mut self, n: usize) -> usize {
        (self.next() % n as u64) as usize
    }
}

fn main() {
    let path = std::env::args().nth(1).expect("usage: gen-base64-cases OUT.json");
    let mut inputs: Vec<String> = [
        "", "=", "==", "===", "====", "A", "AA", "AAA", "AAAA", "AA==", "AQ==", "AB==", "AAA=", "AAE=", "AAB=",
        "A===", "A=A=", "AA=A", "=AAA", "A!==", "!===", "AAAA====", "AA==AA==", "SGVsbA==byB3b3JsZA==",
        "YWJj", "YWI=", "YQ==", "YR==", "YWJ=", "YWK=", "Zm9v\n", "Zm9 v", "Zm9v YmFy", "-_-_", "AAAA!AAA",
        "AAAAAAA!", "AAAAAA=A", "AAAA\u{e9}AA", "AP/+", "VGhlIHF1aWNrIGJyb3duIGZveA==", "VGhlIHF1aWNrIGJyb3duIGZveA=",
        "AAAAA", "AAAAAA", "AAAAAAA",
    ]
    .iter()
    .map(|s| s.to_string())
    .collect();
    // Mostly symbols, some padding and a few characters outside the
    // alphabet, so that every kind of fault appears at every place.
    let pool: Vec<char> = "AAAQQQgw+/zZ09AgQw+/zZ09====!-_ \u{e9}".chars().collect();
    let mut rng = Lcg(0x5eed_ba5e_64);
    for _ in 0..3000 {
        // Mostly whole blocks: a length that is not is refused first.
        let len = if rng.below(5) == 0 { rng.below(14) } else { 4 * rng.below(4) };
        let text: String = (0..len).map(|_| pool[rng.below(pool.len())]).collect();
        inputs.push(text);
    }
    let mut out = String::from("[\n");
    for (i, input) in inputs.iter().enumerate() {
        out.push_str("  {\"input\": ");
        json_string(&mut out, input);
        match BASE64.decode(input.as_bytes()) {
            Ok(bytes) => {
                out.push_str(", \"hex\": \"");
                for b in bytes {
                    write!(out, "{:02x}", b).unwrap();
                }
                out.push('"');
            }
            Err(e) => {
                out.push_str(", \"error\": ");
                json_string(&mut out, &e.kind.to_string());
                write!(out, ", \"position\": {}", e.position).unwrap();
            }
        }
        out.push('}');
        if i + 1 < inputs.len() {
            out.push(',');
        }
        out.push('\n');
    }
    out.push_str("]\n");
    std::fs::write(&path, out).expect("writing the cases");
}
