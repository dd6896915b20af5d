# What Ruby's Psych makes of YAML texts when Puppet loads Hiera data
# (Puppet::Util::Yaml.safe_load(text, [Symbol]): safe_load with Symbol
# permitted and aliases), as the oracle of the YAML reader's Puppet rules:
# `ruby yaml_oracle.rb IN OUT` reads a JSON array of texts and writes a JSON
# array of outcomes as scripts/lib/yaml_oracle.py does ({"!symbol": name}
# for a symbol). Scalar keys are kept as their text.
require 'json'
require 'psych'

def string_keys(node, seen)
  return if seen[node.object_id]
  seen[node.object_id] = true
  if node.is_a?(Psych::Nodes::Mapping)
    node.children.each_slice(2).each_with_index do |(k, v), i|
      if k.is_a?(Psych::Nodes::Scalar) && k.tag != 'tag:yaml.org,2002:str' && !k.anchor
        node.children[2 * i] = Psych::Nodes::Scalar.new(k.value, nil, nil, false, true, k.style)
      end
      string_keys(v, seen)
    end
  elsif node.respond_to?(:children) && node.children
    node.children.each { |c| string_keys(c, seen) }
  end
end

def encode(v, depth = 0)
  raise 'recursive' if depth > 200
  case v
  when nil, true, false, Integer, String then v
  when Float
    return { '!float' => '.nan' } if v.nan?
    return { '!float' => v > 0 ? '.inf' : '-.inf' } if v.infinite?
    v
  when Symbol then { '!symbol' => v.to_s }
  when Hash then v.to_h { |k, x| [k.to_s, encode(x, depth + 1)] }
  when Array then v.map { |x| encode(x, depth + 1) }
  else raise TypeError, v.class.to_s
  end
end

def outcome(text)
  doc = Psych.parse(text)
  return { 'none' => true } unless doc
  string_keys(doc, {})
  loader = Psych::ClassLoader::Restricted.new(['Symbol'], [])
  visitor = Psych::Visitors::ToRuby.new(Psych::ScalarScanner.new(loader), loader)
  { 'value' => encode(visitor.accept(doc)) }
rescue Exception => e # every refusal is an outcome
  { 'error' => e.class.to_s }
end

texts = JSON.parse(File.read(ARGV[0]))
File.write(ARGV[1], JSON.generate(texts.map { |t| outcome(t) }))
